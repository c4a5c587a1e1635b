// What the platform files share: an entry of the table of system calls
// set by its name, and a file read whole into an image.
#include "platform_shared.h"

#include <cstring>

#include "image.h"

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

// Where a read of the whole file has got to.
struct FileReader {
    const DbMapping* pMapping;
    uint64_t offset;
};

static int32_t ReadChunk(void* source, unsigned char* into, uint32_t room)
{
    FileReader* pReader = static_cast<FileReader*>(source);
    const int32_t got = ReadDatabaseFile(pReader->pMapping, pReader->offset, into, room);
    if (got > 0)
        pReader->offset += uint32_t(got);
    return got;
}

bool FillImageFromDatabaseFile(unsigned char* image, const DbMapping* pMapping)
{
    FileReader reader = {pMapping, 0};
    return FillImageFromFile(image, ReadChunk, &reader);
}
