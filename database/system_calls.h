// What the platform layer's table of system calls does the same on every
// platform: each platform file holds a table of typed pointers and a name
// for each entry, and a test may point one of them elsewhere.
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
