// The program's one open database: Data.txt in the current folder, mapped
// from the open in the dialog's start to its close.
#include "session.h"

#include "chain.h"
#include "image.h"
#include "platform.h"

unsigned char* pDbView = nullptr;

// The handles behind pDbView; they live as long as the view.
static DbMapping dbMapping;
// Why there is no view, while there is none: an add says the same as the
// open did.
static DbStatus openFailure = DB_NOT_OPENED;
// A writable file whose magic was bad: its header is rewritten once the
// user has been told, not before.
static bool headerToReset = false;

DbStatus OpenDatabase(RecordSink sink, void* context)
{
    headerToReset = false;
    DbStatus why = DB_NOT_OPENED;
    if (!MapDatabaseFile(DB_FILE_NAME, &dbMapping, &why)) {
        openFailure = why;
        return why;
    }
    pDbView = dbMapping.view;
    const uint32_t magic = ReadDbU32(pDbView, DB_HEADER_MAGIC);
    if (magic == DB_MAGIC)
        return LoadRecords(pDbView, sink, context);
    if (magic == 0) {
        if (dbMapping.writable)
            InitialiseHeader(pDbView);
        return DB_OK;
    }
    // A file that cannot be written is shown as it is: nothing repairs it.
    headerToReset = dbMapping.writable;
    return DB_CORRUPT;
}

void ResetCorruptHeader()
{
    if (headerToReset && pDbView)
        InitialiseHeader(pDbView);
    headerToReset = false;
}

DbStatus AppendRecord(const char* commonName, const char* scientificName)
{
    if (!pDbView)
        return openFailure;
    if (!dbMapping.writable)
        return DB_READ_ONLY;
    // Nothing is added behind a header that is still to be rewritten.
    if (headerToReset)
        return DB_CORRUPT;
    return AppendImageRecord(pDbView, commonName, scientificName);
}

DbStatus ReloadRecords(RecordSink sink, void* context)
{
    return pDbView ? LoadRecords(pDbView, sink, context) : DB_NOT_OPENED;
}

const char* ForeignCopyName()
{
    return "";
}

void CloseDatabase()
{
    headerToReset = false;
    openFailure = DB_NOT_OPENED;
    if (!pDbView)
        return;
    UnmapDatabaseFile(&dbMapping);
    pDbView = nullptr;
}
