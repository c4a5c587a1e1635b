// What the session needs from the operating system. One file per platform
// implements this with system calls only, over what both share
// (platform_shared.h: the checks before a flush, the read-only view's
// copy); what to do when one says no (a read-only open after a refused
// writable one, a view of a file that cannot grow) is the session's.
#pragma once

#include <cstdint>

#include "database.h"

// One open database file. The caller holds it; nothing is kept elsewhere,
// so any number of files can be open at once.
struct DbMapping {
    const char* fileName; // what it was opened by; the caller keeps the text
    unsigned char* view;  // DB_MAP_SIZE bytes once mapped, or null
    bool forWriting;      // the file is open for writing
    bool writable;        // the view writes to the file; else a read-only copy
    bool created;         // the open made the file
    intptr_t file;        // the open file, which keeps every other opener
                          // out; -1 while none is open
    intptr_t mapping;     // the platform's mapping object, where it has one
};

// Opens `fileName` unshared, holding it against every other opener until
// CloseDatabaseFile. For writing, a missing file is created. Nothing is
// mapped and the file's length is untouched. On failure nothing stays open
// and a file this call made is gone; the status says why:
// - DB_READ_ONLY: for writing, the file refuses writing, or it is missing
//   and its folder or medium refuses a new file; for reading, there is no
//   file to read;
// - DB_IN_USE: another opener holds the file;
// - DB_NO_ROOM: the disk has no room for a new file;
// - DB_NOT_OPENED: anything else (a folder of that name, say).
DbStatus OpenDatabaseFile(const char* fileName, bool forWriting, DbMapping* pMapping);

// Reads at most `room` bytes of the open file from `offset`: how many, 0
// at its end, or -1 when reading failed.
int32_t ReadDatabaseFile(const DbMapping* pMapping, uint64_t offset, unsigned char* into,
                         uint32_t room);

// Gives a file open for writing its view of DB_MAP_SIZE bytes: they first
// get real disk space (a shorter file grows with zeros, holes are filled
// without changing a byte, and a grown length is durable), then are mapped
// read and write. DB_OK; DB_NO_ROOM when the disk lacks the space;
// DB_NOT_SAVED when the grown length could not be made durable;
// DB_NOT_OPENED otherwise. On failure the file keeps its length and every
// byte, and stays open.
DbStatus MapDatabaseFile(DbMapping* pMapping);

// Gives an open file a view that cannot be written: its first DB_MAP_SIZE
// bytes, zeros after a shorter one's end, copied into memory. The file is
// never grown or written. DB_OK, or DB_NOT_OPENED where the file could not
// be read or the memory not had.
DbStatus CopyDatabaseFileView(DbMapping* pMapping);

// Writes every byte of the open file into a new file `copyName`, never one
// that exists, and makes the copy durable (its bytes and its name). False
// when that failed: then no copy is left, and `*pNameTaken` says whether
// only the name was taken by another file.
bool CopyDatabaseFile(const DbMapping* pMapping, const char* copyName, bool* pNameTaken);

// Makes bytes [offset, offset + length) of a writable view durable: on
// the disk when it returns true.
bool FlushDatabaseFile(DbMapping* pMapping, uint32_t offset, uint32_t length);

// Releases the view, where there is one, and the file. Changed pages reach
// the file without an explicit flush.
void CloseDatabaseFile(DbMapping* pMapping);

// Removes a file that is not open.
void RemoveDatabaseFile(const char* fileName);

// The seam for tests: every system call the platform file makes goes
// through a table, in which a call can be pointed at a stand-in of the same
// type, cast to DbSystemCall, to see what the layer does when the system
// fails. Null puts the system's own back. False for a name this platform
// does not call. The program never changes the table.
typedef void (*DbSystemCall)();
bool SetDbSystemCall(const char* name, DbSystemCall call);

// Puts the system's own call back in every place.
void ResetDbSystemCalls();
