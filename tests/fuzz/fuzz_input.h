// The fuzz target's input format. A database file is a megabyte of mostly
// zeros, so an input does not carry the file itself but a short description
// of it: a generated chain to start from and a list of byte patches on top.
// That lets a few dozen bytes of input reach a chain of thousands of nodes,
// and lets the mutator damage any link of it.
//
// Layout (integers little-endian; a short input reads as zeros past its end):
//
//   byte 0       bit 0 set: start from a generated chain; clear: from zeros
//   bytes 1-2    records in the generated chain, besides its head
//   bytes 3-6    link between generated nodes; 0 stands for DB_NODE_STRIDE
//   bytes 7-10   length of the file, modulo FUZZ_FILE_LIMIT; the generated
//                chain and the patches lengthen it where they reach further
//   byte 11      records to append after the load, modulo 4
//   then, per record to append: a length byte and the common name's bytes,
//                a length byte and the scientific name's bytes (each name
//                ends at its first NUL, as a C string does)
//   then, to the end: patches of a 4-byte offset (modulo FUZZ_FILE_LIMIT),
//                a length byte and that many bytes
//
// The generated chain is what the program writes, with the chosen link: a
// header with the magic and firstNode 77, the head at 77 in use, then the
// records, each in use with two short names, the last with link 0. It stops
// early at the last node that fits in the mapped bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "database.h"

// Files reach a little past the mapped region, so that the bytes a longer
// file holds beyond it can be checked to stay untouched.
constexpr uint32_t FUZZ_FILE_LIMIT = DB_MAP_SIZE + 8192;
constexpr size_t FUZZ_PREAMBLE_SIZE = 12;

struct FuzzAppend {
    std::string commonName;
    std::string scientificName;
};

struct FuzzPatch {
    uint32_t offset;
    std::string bytes;
};

// An input in readable form, as the corpus generator writes it.
struct FuzzLayout {
    bool generatedChain = false;
    uint16_t records = 0;
    uint32_t link = 0;
    uint32_t fileLength = 0;
    std::vector<FuzzAppend> appends;
    std::vector<FuzzPatch> patches;
};

// An input decoded: the file's bytes before the open and the appends.
struct FuzzCase {
    std::vector<unsigned char> file;
    std::vector<FuzzAppend> appends;
};

std::vector<unsigned char> EncodeFuzzInput(const FuzzLayout& layout);
void DecodeFuzzInput(const uint8_t* data, size_t size, FuzzCase* pCase);
