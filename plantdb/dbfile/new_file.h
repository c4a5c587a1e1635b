// Writing a new database, put in place whole or not at all: the records in
// the program's own layout, made by the image layer's own append, or packed
// so that the program finds room for more adds after them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database.h"
#include "image.h"
#include "outcome.h"

enum Layout {
    // As the program would have stored the records had they been typed into
    // a new Data.txt, for as many as it holds; packed above that.
    LAYOUT_AS_TYPED,
    // The head at DB_HEADER_SIZE, each record DB_NODE_USED bytes after the
    // one before, so that the program's own adds find the most room after
    // the last one.
    LAYOUT_PACKED,
};

// True where `count` records written in `layout` are packed: always for
// LAYOUT_PACKED, and above what the program's own layout holds.
inline bool WritesPacked(Layout layout, size_t count)
{
    return layout == LAYOUT_PACKED || count > DB_CAPACITY;
}

// The refusal where something has the name of the target, which messages
// call `targetName`: plantdb writes only new files.
Failure TargetExists(const std::string& targetName);

// True where a new database may be written to `target`: nothing has that
// name, and it is no name the system keeps for a device. Else false, with
// *pFailure saying why.
bool TargetIsFree(const char* target, const std::string& targetName, Failure* pFailure);

// The refusal where `sourceText` holds `count` records, more than a
// database can.
Failure TooManyRecords(const std::string& sourceText, uint64_t count);

// "room for N more records", for a file that keeps `records` records;
// where N is 0, what compact would give.
std::string RoomText(uint32_t room, size_t records);

// Writes `records`, in order, in `layout`, to `target`, which messages
// call `targetName`. *pRoom (where given) is then the store's room count of
// the new file. False, with *pFailure saying why, where it cannot be
// written; then nothing has the name `target` that did not have it before.
bool WriteNewDatabase(const char* target, const std::string& targetName,
                      const std::vector<PlantRecord>& records, Layout layout, uint32_t* pRoom,
                      Failure* pFailure);
