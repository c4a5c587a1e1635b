// The session: the program's one open database, Data.txt in the current
// folder, mapped from the dialog's start to its close. It maps the file
// through the platform layer (platform.h) and works on the view through
// the image layer (image.h).
#pragma once

#include "database.h"

// Base of the mapped view of Data.txt; null while no database is open.
extern unsigned char* pDbView;

// Opens or creates Data.txt in the current directory, checks or initialises
// its header and hands every stored record, in chain order, to `sink`. A
// new file's header is on the disk before this returns.
// - DB_OK, or DB_CORRUPT after the records before the damage of a chain.
// - A file that can be read but not written is loaded all the same and
//   never written: its load status, and adds give DB_READ_ONLY.
// - DB_NO_ROOM with the records shown: an existing file that could not be
//   given its disk space, read as a read-only one is; adds give the same.
// - DB_NOT_A_DATABASE: the magic is bad and the file's bytes are kept in a
//   copy beside it (ForeignCopyName); nothing of the file has changed, and
//   its header is rewritten by ResetCorruptHeader.
// - DB_NOT_A_DATABASE_KEPT: the magic is bad and no copy could be made, or
//   the file cannot be written: it stays as it is, and every add is
//   refused with this status.
// - DB_IN_USE, DB_NO_ROOM, DB_READ_ONLY (no Data.txt, and the folder or
//   medium cannot take one), DB_NOT_SAVED (a new header did not reach the
//   disk), DB_NOT_OPENED: no view, and why; adds give the same.
DbStatus OpenDatabase(RecordSink sink, void* context);

// After DB_NOT_A_DATABASE, once the user has been told: gives the file its
// disk space and initialises its header; nothing else in the file is
// written. Where the file cannot grow, it stays as it was and adds give
// the reason, which is returned too, so that the user hears it at once.
// DB_OK, and nothing done, after any other open.
DbStatus ResetCorruptHeader();

// Appends one record to Data.txt, each step on the disk before the next
// (DbFlusher). Anything but DB_OK leaves the records as they were: the
// reason the open gave where the view cannot take an add, and otherwise
// what the append met (DB_NOT_SAVED: the disk did not take its bytes).
DbStatus AppendRecord(const char* commonName, const char* scientificName);

// Hands every record the open view holds, in chain order, to `sink`, as
// OpenDatabase does. An add to a database that is empty by its header may
// take up a whole chain that lies behind that header, such as the records
// behind a header the program rewrote after a bad magic: reading the view
// again then shows them with the new record. DB_NOT_OPENED without a view.
DbStatus ReloadRecords(RecordSink sink, void* context);

// After DB_NOT_A_DATABASE: the name of the copy that keeps the file's
// original bytes, in the same folder. Empty after any other open.
const char* ForeignCopyName();

// Releases the view and the file.
void CloseDatabase();
