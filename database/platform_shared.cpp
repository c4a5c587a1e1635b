// What the platform files share: the table of system calls set by an
// entry's name or put back whole, and the read-only view, a file read
// whole into memory that is then made read-only.
#include "platform_shared.h"

#include <cstring>

#include "image.h"

// Every entry is a function pointer, and all of them have one size here,
// so a stand-in's bytes go where the typed pointer lies.
bool SetDbSystemCall(const char* name, DbSystemCall call)
{
    const SystemCallTable& table = PLATFORM_CALLS;
    for (size_t i = 0; i < table.count; i++) {
        if (strcmp(table.names[i].name, name) != 0)
            continue;
        unsigned char* slot = static_cast<unsigned char*>(table.calls) + table.names[i].offset;
        if (call)
            memcpy(slot, &call, sizeof call);
        else
            memcpy(slot, static_cast<const unsigned char*>(table.own) + table.names[i].offset,
                   sizeof call);
        return true;
    }
    return false;
}

void ResetDbSystemCalls()
{
    memcpy(PLATFORM_CALLS.calls, PLATFORM_CALLS.own, PLATFORM_CALLS.size);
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

// A copy, not a mapping: a mapping of a shorter file could not reach
// DB_MAP_SIZE bytes without growing it.
DbStatus CopyDatabaseFileView(DbMapping* pMapping)
{
    unsigned char* view = AllocateViewMemory();
    if (!view)
        return DB_NOT_OPENED;
    FileReader reader = {pMapping, 0};
    if (!FillImageFromFile(view, ReadChunk, &reader) || !MakeViewMemoryReadOnly(view)) {
        FreeViewMemory(view);
        return DB_NOT_OPENED;
    }
    pMapping->view = view;
    pMapping->writable = false;
    return DB_OK;
}

bool FlushDatabaseFile(DbMapping* pMapping, uint32_t offset, uint32_t length)
{
    if (!pMapping->view || !pMapping->writable || uint64_t(offset) + length > DB_MAP_SIZE)
        return false;
    return FlushViewRange(pMapping, offset, length);
}
