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
    std::vector<unsigned char> image; // DB_MAP_SIZE bytes
    uint32_t magic;
    WalkEnd end;                 // WALK_EMPTY where the magic is not DB_MAGIC
    std::vector<uint32_t> nodes; // the records the program would load, in order
    std::vector<Damage> damage;  // in the order met
    Outcome status;              // the lowest damage, or OUTCOME_SOUND
};

// Reads and walks the database at `path`. False, with *pFailure saying
// why, where it cannot be opened or read.
bool ReadDatabaseFile(const char* path, DatabaseFile* pFile, Failure* pFailure);

// The records as the program would load them: each name up to its NUL, at
// most DB_NAME_SIZE - 1 bytes.
std::vector<PlantRecord> LoadedRecords(const DatabaseFile& file);

// "FILE: corrupt: WHAT", the line that reports one damage.
std::string DamageLine(const std::string& fileText, const Damage& damage);
