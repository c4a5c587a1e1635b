// What the platform files share: setting an entry of a platform's table of
// system calls (each platform file holds a table of typed pointers and a
// name for each entry, and a test may point one of them elsewhere), and
// reading a whole file into an image through the platform's own read.
#pragma once

#include <cstddef>

#include "platform.h"

// One entry of a platform's table, by its name.
struct SystemCallName {
    const char* name;
    size_t offset; // of the entry's pointer in the table
};

// Points the entry `name` of `table` at `call`, or back at that entry of
// `own` (the system's own calls) when `call` is null. False when the table
// has no entry of that name.
bool SetSystemCallSlot(void* table, const void* own, const SystemCallName* names, size_t count,
                       const char* name, DbSystemCall call);

// Fills `image` as the program sees the open file: its first DB_MAP_SIZE
// bytes, zeros after a shorter one's end, read with ReadDatabaseFile. False
// when a read failed.
bool FillImageFromDatabaseFile(unsigned char* image, const DbMapping* pMapping);
