// The program's one open database: Data.txt in the current folder, mapped
// from the open in the dialog's start to its close.
#include "session.h"

#include "chain.h"
#include "image.h"
#include "le32.h"
#include "platform.h"

unsigned char* pDbView = nullptr;

// The file and the handles behind pDbView; the file is held from the open
// to the close, with or without a view.
static DbMapping dbMapping = {nullptr, nullptr, false, false, false, -1, 0};
// Why an add is refused where the view cannot take one: the open's own
// status where there is no view, DB_READ_ONLY or DB_NO_ROOM where the view
// is a read-only copy, and a foreign file's status while it is kept as it
// was. DB_OK where adds go to the view.
static DbStatus addRefusal = DB_NOT_OPENED;
// A writable file whose magic was bad and whose bytes are in a copy: its
// header is rewritten once the user has been told, not before.
static bool headerToReset = false;

// "Data (not a database) N.txt": plain ASCII, beside Data.txt.
static const char COPY_STEM[] = "Data (not a database) ";
static const char COPY_EXTENSION[] = ".txt";
static const unsigned MAX_COPIES = 9999;
static char foreignCopyName[sizeof COPY_STEM + 4 + sizeof COPY_EXTENSION];

static bool FlushView(void* context, uint32_t offset, uint32_t length)
{
    return FlushDatabaseFile(static_cast<DbMapping*>(context), offset, length);
}

static const DbFlusher VIEW_FLUSHER = {FlushView, &dbMapping};

// Ends the session's hold on the file, and removes one the open made.
static void ReleaseFile(bool removeCreated)
{
    const bool remove = removeCreated && dbMapping.created;
    CloseDatabaseFile(&dbMapping);
    pDbView = nullptr;
    if (remove)
        RemoveDatabaseFile(DB_FILE_NAME);
}

static DbStatus FailOpen(DbStatus why)
{
    ReleaseFile(true);
    addRefusal = why;
    return why;
}

// The file's magic, read before anything could change the file; zeros
// after a shorter file's end. False when reading failed.
static bool ReadMagic(uint32_t* pMagic)
{
    unsigned char bytes[4] = {};
    uint32_t total = 0;
    while (total < sizeof bytes) {
        const int32_t got =
            ReadDatabaseFile(&dbMapping, total, bytes + total, uint32_t(sizeof bytes) - total);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        total += uint32_t(got);
    }
    *pMagic = ReadDbU32(bytes, 0);
    return true;
}

// Sets foreignCopyName to "Data (not a database) N.txt" for N.
static void NameCopy(unsigned n)
{
    char* p = foreignCopyName;
    for (const char* s = COPY_STEM; *s; s++)
        *p++ = *s;
    char digits[4];
    int count = 0;
    do {
        digits[count++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0 && count < int(sizeof digits));
    while (count > 0)
        *p++ = digits[--count];
    for (const char* s = COPY_EXTENSION; *s; s++)
        *p++ = *s;
    *p = '\0';
}

// Keeps the whole file in a copy beside it under the first name that no
// file has. False, with no name kept, when no copy could be made.
static bool KeepForeignCopy()
{
    for (unsigned n = 1; n <= MAX_COPIES; n++) {
        NameCopy(n);
        bool nameTaken = false;
        if (CopyDatabaseFile(&dbMapping, foreignCopyName, &nameTaken))
            return true;
        if (!nameTaken)
            break;
    }
    foreignCopyName[0] = '\0';
    return false;
}

// A file that is not a database is decided on before it is grown: nothing
// of it changes until its bytes are safe in a copy and the user has been
// told. Where no copy can be made, or the file cannot be written, it stays
// exactly as it is, held but never mapped.
static DbStatus OpenForeignFile()
{
    if (dbMapping.forWriting && KeepForeignCopy()) {
        headerToReset = true;
        addRefusal = DB_NOT_A_DATABASE;
        return DB_NOT_A_DATABASE;
    }
    addRefusal = DB_NOT_A_DATABASE_KEPT;
    return DB_NOT_A_DATABASE_KEPT;
}

// A new file's header, or a grown one's, reaches the disk before the user
// can add: a power cut then leaves an empty database, not a file that
// merely has zeros.
static DbStatus InitialiseView()
{
    InitialiseHeader(pDbView);
    return FlushDatabaseFile(&dbMapping, 0, DB_HEADER_SIZE) ? DB_OK : DB_NOT_SAVED;
}

DbStatus OpenDatabase(RecordSink sink, void* context)
{
    headerToReset = false;
    foreignCopyName[0] = '\0';
    addRefusal = DB_OK;
    DbStatus why = OpenDatabaseFile(DB_FILE_NAME, true, &dbMapping);
    // Writable, else read-only: a file that refuses writing is shown and
    // never written. Where the folder refused a new file there is nothing
    // to show, which the read-only open says with the same status.
    if (why == DB_READ_ONLY)
        why = OpenDatabaseFile(DB_FILE_NAME, false, &dbMapping);
    if (why != DB_OK)
        return FailOpen(why);
    uint32_t magic = 0;
    if (!ReadMagic(&magic))
        return FailOpen(DB_NOT_OPENED);
    if (magic != 0 && magic != DB_MAGIC)
        return OpenForeignFile();

    why = dbMapping.forWriting ? MapDatabaseFile(&dbMapping) : CopyDatabaseFileView(&dbMapping);
    if (why == DB_NO_ROOM && !dbMapping.created) {
        // A file that cannot grow is still worth reading: its records are
        // shown as a read-only file's are, and adds say why they cannot be.
        why = CopyDatabaseFileView(&dbMapping);
        addRefusal = DB_NO_ROOM;
    } else if (why == DB_OK && !dbMapping.writable) {
        addRefusal = DB_READ_ONLY;
    }
    if (why != DB_OK)
        return FailOpen(why);
    pDbView = dbMapping.view;
    if (magic == 0) {
        if (!dbMapping.writable)
            return addRefusal == DB_NO_ROOM ? DB_NO_ROOM : DB_OK;
        why = InitialiseView();
        return why == DB_OK ? DB_OK : FailOpen(why);
    }
    const DbStatus loaded = LoadRecords(pDbView, sink, context);
    // A damaged chain is the first thing to tell; then the want of room.
    return loaded == DB_OK && addRefusal == DB_NO_ROOM ? DB_NO_ROOM : loaded;
}

DbStatus ResetCorruptHeader()
{
    if (!headerToReset)
        return DB_OK;
    headerToReset = false;
    // Only now may the file grow: its bytes are in the copy.
    const DbStatus why = MapDatabaseFile(&dbMapping);
    if (why != DB_OK) {
        // The file is as it was; adds say why nothing can be added.
        addRefusal = why;
        return why;
    }
    pDbView = dbMapping.view;
    addRefusal = DB_OK;
    // A header that did not reach the disk is harmless: the copy holds the
    // old bytes, and the first add's flush reports a medium that fails.
    const DbStatus flushed = InitialiseView();
    (void)flushed;
    return DB_OK;
}

DbStatus AppendRecord(const char* commonName, const char* scientificName)
{
    if (addRefusal != DB_OK)
        return addRefusal;
    if (!pDbView)
        return DB_NOT_OPENED;
    return AppendImageRecord(pDbView, commonName, scientificName, &VIEW_FLUSHER);
}

DbStatus ReloadRecords(RecordSink sink, void* context)
{
    return pDbView ? LoadRecords(pDbView, sink, context) : DB_NOT_OPENED;
}

const char* ForeignCopyName()
{
    return foreignCopyName;
}

void CloseDatabase()
{
    headerToReset = false;
    addRefusal = DB_NOT_OPENED;
    ReleaseFile(false);
}
