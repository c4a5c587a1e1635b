// What the platform files share: the setting and resetting of a platform's
// table of system calls (each platform file holds a table of typed
// pointers and a name for each entry, and a test may point one of them
// elsewhere), and the read-only view, a file read whole into memory of the
// platform's own.
#pragma once

#include <cstddef>

#include "platform.h"

// One entry of a platform's table, by its name.
struct SystemCallName {
    const char* name;
    size_t offset; // of the entry's pointer in the table
};

// The entry for `call` of a platform's struct SystemCalls, under the
// call's own name (the empty literal keeps a formatter from taking #call
// for a directive).
#define SYSTEM_CALL_NAME(call)                                                                     \
    {                                                                                              \
        "" #call, offsetof(SystemCalls, call)                                                      \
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

// The memory of a read-only view, which each platform file takes from its
// system: DB_MAP_SIZE bytes of zeros, read and write until made read-only,
// or null.
unsigned char* AllocateViewMemory();
bool MakeViewMemoryReadOnly(unsigned char* view);
void FreeViewMemory(unsigned char* view);

// Makes bytes [offset, offset + length) of a writable view durable, a
// range within the view that FlushDatabaseFile has checked.
bool FlushViewRange(const DbMapping* pMapping, uint32_t offset, uint32_t length);
