// The program's one open database: Data.txt in the current folder, mapped
// from the open in the dialog's start to its close.
#include "session.h"

#include "chain.h"
#include "image.h"
#include "platform.h"

unsigned char* pDbView = nullptr;

// The handles behind pDbView; they live as long as the view.
static DbMapping dbMapping;

DbStatus OpenDatabase(RecordSink sink, void* context)
{
    if (!MapDatabaseFile(DB_FILE_NAME, &dbMapping))
        return DB_NOT_OPENED;
    pDbView = dbMapping.view;
    const uint32_t magic = ReadDbU32(pDbView, DB_HEADER_MAGIC);
    if (magic == DB_MAGIC)
        return LoadRecords(pDbView, sink, context);
    // A file that cannot be written is shown as it is: nothing repairs it.
    if (dbMapping.writable)
        InitialiseHeader(pDbView);
    return magic == 0 ? DB_OK : DB_CORRUPT;
}

DbStatus AppendRecord(const char* commonName, const char* scientificName)
{
    if (!pDbView || !dbMapping.writable)
        return DB_NOT_OPENED;
    return AppendImageRecord(pDbView, commonName, scientificName);
}

void CloseDatabase()
{
    if (!pDbView)
        return;
    UnmapDatabaseFile(&dbMapping);
    pDbView = nullptr;
}
