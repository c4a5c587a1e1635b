// Writing a new database: the records in the program's own layout, made by
// the image layer's own append, put in place whole or not at all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "database.h"

// PLANTDB_EXIT_SOUND where nothing has the name `target`; otherwise says
// so on `err` and returns PLANTDB_EXIT_CANNOT_CREATE.
int RefuseExistingTarget(const char* target, FILE* err);

// Says on `err` that `sourceText` holds `count` records, more than a
// database can, and that nothing was written; returns PLANTDB_EXIT_DATA.
int RefuseTooManyRecords(const std::string& sourceText, uint64_t count, FILE* err);

// Writes `records`, in order, as the program would have stored them had
// they been typed into a new Data.txt. PLANTDB_EXIT_SOUND, or the exit
// code after saying why on `err`; then nothing has the name `target` that
// did not have it before.
int WriteNewDatabase(const char* target, const std::vector<PlantRecord>& records, FILE* err);
