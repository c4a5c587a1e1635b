// What the platform files share: the setting and resetting of a platform's
// table of system calls (each platform file holds a table of typed
// pointers and a name for each entry, and a test may point one of them
// elsewhere), and reading a whole file into an image through the
// platform's own read.
#pragma once

#include <cstddef>

#include "platform.h"

// One entry of a platform's table, by its name.
struct SystemCallName {
    const char* name;
    size_t offset; // of the entry's pointer in the table
};

// The entry for `call` of a platform's struct SystemCalls, under the
// call's own name.
#define SYSTEM_CALL_NAME(call)                                                                     \
    {                                                                                              \
#call, offsetof(SystemCalls, call)                                                         \
    }

// A platform's table of system calls as SetDbSystemCall and
// ResetDbSystemCalls see it: the table in use, the system's own calls, and
// the name of each entry. Each platform file defines PLATFORM_CALLS.
struct SystemCallTable {
    void* calls;
    const void* own;
    size_t size;
    const SystemCallName* names;
    size_t count;
};
extern const SystemCallTable PLATFORM_CALLS;

// Fills `image` as the program sees the open file: its first DB_MAP_SIZE
// bytes, zeros after a shorter one's end, read with ReadDatabaseFile. False
// when a read failed.
bool FillImageFromDatabaseFile(unsigned char* image, const DbMapping* pMapping);
