// Writing a new database: the records in the program's own layout, made by
// the image layer's own append, put in place whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database.h"
#include "outcome.h"

// The refusal where something has the name `target`: plantdb writes only
// new files.
Failure TargetExists(const char* target);

// The refusal where `sourceText` holds `count` records, more than a
// database can.
Failure TooManyRecords(const std::string& sourceText, uint64_t count);

// Writes `records`, in order, as the program would have stored them had
// they been typed into a new Data.txt. False, with *pFailure saying why,
// where it cannot be written; then nothing has the name `target` that did
// not have it before.
bool WriteNewDatabase(const char* target, const std::vector<PlantRecord>& records,
                      Failure* pFailure);
