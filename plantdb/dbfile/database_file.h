// A database file as the program would map and load it: its first
// DB_MAP_SIZE bytes, zeros after the end of a shorter one, walked with the
// program's own chain code, with every kind of damage met on the way. The
// file is only read: never created, grown, initialised or repaired.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chain.h"
#include "outcome.h"

struct Damage {
    Outcome kind; // one of the damage outcomes
    std::string text;
};

struct DatabaseFile {
    std::string name;                 // as messages show it
    std::vector<unsigned char> image; // DB_MAP_SIZE bytes
    uint32_t magic;
    WalkEnd end;                 // WALK_EMPTY where the magic is not DB_MAGIC
    std::vector<uint32_t> nodes; // the records the program would load, in order
    std::vector<Damage> damage;  // in the order met
    Outcome status;              // the lowest damage, or OUTCOME_SOUND
    // A sound chain whose head at DB_HEADER_SIZE is in use, where the
    // header leads to none: firstNode 0, or a magic that is not DB_MAGIC,
    // which the program replaces by a header with firstNode 0. The program
    // loads none of it, yet its next add follows that chain and brings it
    // all back.
    std::vector<uint32_t> hiddenNodes;
};

// Reads and walks the database at `path`, which messages call `name`.
// False, with *pFailure saying why, where it cannot be opened or read.
bool ReadDatabaseFile(const char* path, const std::string& name, DatabaseFile* pFile,
                      Failure* pFailure);

// "1 record", "2 records".
std::string RecordCountText(uint64_t count);

// The records worth keeping: those the program would load, then those of
// the hidden chain, each name as the program shows it (up to its NUL, at
// most DB_NAME_SIZE - 1 bytes).
std::vector<PlantRecord> KeptRecords(const DatabaseFile& file);

// "FILE: a chain of N records behind a rewritten header", or behind the
// header the file has, for a file with a hidden chain.
std::string HiddenChainText(const DatabaseFile& file);

// "FILE: corrupt: WHAT", the line that reports one damage.
std::string DamageLine(const DatabaseFile& file, const Damage& damage);
