// Walking a database image as the program would load it, and telling
// every kind of damage met on the way: what list, check and salvage all
// report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "chain.h"

struct Damage {
    int code; // one of the PLANTDB_EXIT_ damage codes
    std::string text;
};

struct Survey {
    uint32_t magic;
    WalkEnd end;                // WALK_EMPTY where the magic is not DB_MAGIC
    uint32_t records;           // records the program would load
    std::vector<Damage> damage; // in the order met
    int status;                 // the lowest damage code, or PLANTDB_EXIT_SOUND
};

// Receives each record the program would load; `record` counts from 1.
typedef void (*RecordVisitor)(const unsigned char* image, uint32_t node, uint32_t record,
                              void* context);

// Walks `image` (DB_MAP_SIZE bytes), handing each record to `visit`.
void SurveyImage(const unsigned char* image, RecordVisitor visit, void* context, Survey* pSurvey);

// Reports the damage on `err`, one "plantdb: FILE: corrupt: ..." line each.
void PrintDamage(const Survey& survey, const std::string& fileText, FILE* err);
