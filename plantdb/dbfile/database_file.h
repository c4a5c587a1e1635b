// A database file as the program would map and load it: its first
// DB_MAP_SIZE bytes, zeros after the end of a shorter one, walked with the
// program's own chain code, with every kind of damage met on the way. The
// file is only read: never created, grown, initialised or repaired.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chain.h"
#include "outcome.h"

struct Damage {
    Outcome kind; // one of the damage outcomes
    std::string text;
};

struct DatabaseFile {
    std::string name;                       // as messages show it
    std::unique_ptr<unsigned char[]> image; // DB_MAP_SIZE bytes
    uint32_t magic;
    WalkEnd end;                 // WALK_EMPTY where the magic is not DB_MAGIC
    std::vector<uint32_t> nodes; // the records the program would load, in order
    std::vector<Damage> damage;  // in the order met
    Outcome status;              // the lowest damage, or OUTCOME_SOUND
    // Where the header leads to no chain (firstNode 0, a magic that is not
    // DB_MAGIC, a head node outside the region or not in use), the chain at
    // DB_HEADER_SIZE by the store's one rule, as far as its links hold. The
    // program loads none of it; its next add follows a sound one and brings
    // it all back, and refuses a damaged one.
    std::vector<uint32_t> hiddenNodes;
    WalkEnd hiddenEnd; // WALK_EMPTY where it holds no record
    // The node of zeros that the last link of the records' chain leads to,
    // which is no record (an add whose link reached the disk and whose node
    // did not), or 0; and the node whose link that is, record
    // `unfinishedAfterRecord` of its chain (0: the head).
    uint32_t unfinishedAdd;
    uint32_t unfinishedAfter;
    size_t unfinishedAfterRecord;
};

// Reads and walks the database at `path`, which messages call `name`.
// False, with *pFailure saying why, where it cannot be opened or read.
bool ReadDatabaseFile(const char* path, const std::string& name, DatabaseFile* pFile,
                      Failure* pFailure);

// "1 record", "2 records".
std::string RecordCountText(uint64_t count);

// The records worth keeping: those the program would load, then those of
// the hidden chain up to its damage, each name as the program shows it (up to its NUL, at
// most DB_NAME_SIZE - 1 bytes).
std::vector<PlantRecord> KeptRecords(const DatabaseFile& file);

// What stands in front of the hidden chain: "a rewritten header", "the bad
// magic", ...
std::string HiddenHeaderText(const DatabaseFile& file);

// "FILE: a chain of N records behind a rewritten header", or behind what
// the file has in front of it, ending ", as far as its links hold" where
// it is damaged.
std::string HiddenChainText(const DatabaseFile& file);

// "FILE: an unfinished add: ...", where the file has one.
std::string UnfinishedAddText(const DatabaseFile& file);

// True for a file whose magic is neither 0 nor the database's and that
// hides no chain: most likely no database at all.
bool IsNotADatabase(const DatabaseFile& file);

// Of a file with a bad magic, nothing behind it and text in its first
// bytes (a list given where a database belongs): that import reads it,
// with the option for its format. "" for any other file.
std::string TextFileText(const DatabaseFile& file);

// "FILE: corrupt: WHAT", the line that reports one damage.
std::string DamageLine(const DatabaseFile& file, const Damage& damage);
