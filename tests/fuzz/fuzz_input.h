// The fuzz target's input format. A database file is a megabyte of mostly
// zeros, so an input does not carry the file itself but a short description
// of it: a generated chain to start from and a list of byte patches on top.
// That lets a few dozen bytes of input reach a chain of thousands of nodes,
// and lets the mutator damage any field of any node of it.
//
// Layout (integers little-endian; a short input reads as zeros past its end):
//
//   byte 0       bit 0 set: start from a generated chain; clear: from zeros
//   bytes 1-2    records in the generated chain, besides its head
//   bytes 3-6    link between generated nodes; 0 stands for the stride
//   bytes 7-10   where the head lies, modulo FUZZ_FILE_LIMIT; 0 stands for 77
//   bytes 11-14  length of the file, modulo FUZZ_FILE_LIMIT; the generated
//                chain and the patches lengthen it where they reach further
//   byte 15      records to append after the load, modulo 4
//   then, per record to append: a length byte and the common name's bytes,
//                a length byte and the scientific name's bytes (each name
//                ends at its first NUL, as a C string does)
//   then, to the end, patches: an anchor byte, where the patch goes, a
//                length byte and that many bytes. The anchor's bits 0-1 say
//                what the place is counted from, bits 2-3 which field of a
//                node (inUse, link, common name, scientific name):
//                  0  the file's start: a 4-byte offset, modulo the limit
//                  1  node k of the chain (0 is the head): k in 2 bytes,
//                     modulo records + 1, and a signed byte from the field
//                  2  the chain's last node: a signed byte from the field
//                  3  where an append behind the last node would write:
//                     a signed byte from the field
//                Patches that would start outside the file's limit are
//                dropped.
//
// Node k of the chain lies at head + k * link whether or not the chain is
// generated, so that patches can build chains of their own. A generated
// chain is what a program would write with the chosen head and link: a
// header with the magic and firstNode at the head, the head in use, then
// the records, each in use with two short names, the last with link 0. It
// stops early at the last node that fits in the mapped bytes; the header
// is written after the nodes, so a head inside the header loses to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db_image.h"

// Files reach a little past the mapped region, so that the bytes a longer
// file holds beyond it can be checked to stay untouched.
constexpr uint32_t FUZZ_FILE_LIMIT = image::MAP_SIZE + 8192;
constexpr size_t FUZZ_PREAMBLE_SIZE = 16;

struct FuzzAppend {
    std::string commonName;
    std::string scientificName;
};

enum FuzzAnchor : uint8_t {
    ANCHOR_FILE_START,
    ANCHOR_NODE,
    ANCHOR_LAST_NODE,
    ANCHOR_APPEND_TARGET,
};

enum FuzzField : uint8_t {
    FIELD_IN_USE,
    FIELD_LINK,
    FIELD_COMMON_NAME,
    FIELD_SCIENTIFIC_NAME,
};

struct FuzzPatch {
    FuzzAnchor anchor = ANCHOR_FILE_START;
    FuzzField field = FIELD_IN_USE; // ignored from the file's start
    uint16_t node = 0;              // ANCHOR_NODE: which node
    int64_t offset = 0;             // from the start, or -128..127 from the field
    std::string bytes;
};

// An input in readable form, as the corpus generator writes it.
struct FuzzLayout {
    bool generatedChain = false;
    uint16_t records = 0;
    uint32_t link = 0;
    uint32_t head = 0;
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
