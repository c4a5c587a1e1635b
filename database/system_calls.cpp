// Setting one entry of a platform's table of system calls by its name.
#include "system_calls.h"

#include <cstring>

// Every entry is a function pointer, and all of them have one size here,
// so a stand-in's bytes go where the typed pointer lies.
bool SetSystemCallSlot(void* table, const void* own, const SystemCallName* names, size_t count,
                       const char* name, DbSystemCall call)
{
    for (size_t i = 0; i < count; i++) {
        if (strcmp(names[i].name, name) != 0)
            continue;
        unsigned char* slot = static_cast<unsigned char*>(table) + names[i].offset;
        if (call)
            memcpy(slot, &call, sizeof call);
        else
            memcpy(slot, static_cast<const unsigned char*>(own) + names[i].offset, sizeof call);
        return true;
    }
    return false;
}
