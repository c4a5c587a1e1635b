// The session: the program's one open database, Data.txt in the current
// folder, mapped from the dialog's start to its close. It maps the file
// through the platform layer (platform.h) and works on the view through
// the image layer (image.h).
#pragma once

#include "database.h"

// Base of the mapped view of Data.txt; null while no database is open.
extern unsigned char* pDbView;

// Opens or creates Data.txt in the current directory, checks or initialises
// its header and hands every stored record, in chain order, to `sink`.
// Where the file can be read but not written it is loaded all the same and
// nothing is ever written to it. DB_CORRUPT: a bad magic (nothing is
// written until ResetCorruptHeader) or a damaged chain (the records before
// the damage were delivered). DB_IN_USE, DB_NO_ROOM, DB_NOT_OPENED: no
// view, and why.
DbStatus OpenDatabase(RecordSink sink, void* context);

// Initialises the header of a writable file whose magic the open found
// bad, once the user has been told; nothing else in the file is written.
// Does nothing after any other open.
void ResetCorruptHeader();

// Appends one record to Data.txt. Anything but DB_OK leaves the file
// unchanged: DB_READ_ONLY for a file that is shown but cannot be written,
// and where the open gave no view, the open's own status.
DbStatus AppendRecord(const char* commonName, const char* scientificName);

// Hands every record the open view holds, in chain order, to `sink`, as
// OpenDatabase does. An add to a database that is empty by its header may
// take up a whole chain that lies behind that header, such as the records
// behind a header the program rewrote after a bad magic: reading the view
// again then shows them with the new record. DB_NOT_OPENED without a view.
DbStatus ReloadRecords(RecordSink sink, void* context);

// After DB_NOT_A_DATABASE: the name of the copy that keeps the file's
// original bytes, beside it. Empty after any other open.
const char* ForeignCopyName();

// Releases the view and the file.
void CloseDatabase();
