// What the session needs from the operating system. One file per platform
// implements this; nothing else in the store knows which one it runs on.
#pragma once

#include <cstdint>

#include "database.h"

// One open database file. The caller holds it; nothing is kept elsewhere,
// so any number of files can be open at once.
struct DbMapping {
    unsigned char* view; // DB_MAP_SIZE bytes, or null
    bool writable;       // false: a read-only copy of the file's bytes
    intptr_t file;       // the open file, which keeps every other opener out
    intptr_t mapping;    // the platform's mapping object, where it has one
};

// Opens or creates `fileName` for reading and writing, unshared, gives it
// DB_MAP_SIZE bytes of real disk space (a shorter file grows with zeros,
// holes are filled without changing a byte) and maps those bytes read and
// write. Where an existing file cannot be opened for writing it is opened
// for reading, still unshared, and its first DB_MAP_SIZE bytes (zeros after
// a shorter file's end) are given as a view that is never written. False
// when neither works: then a file this call created is gone again, an
// existing one keeps its length and every byte, nothing stays open, and
// `*pWhy` (where given) says why: DB_IN_USE (another opener holds the
// file), DB_NO_ROOM (the disk lacks the space) or DB_NOT_OPENED.
bool MapDatabaseFile(const char* fileName, DbMapping* pMapping, DbStatus* pWhy = nullptr);

// Makes bytes [offset, offset + length) of a writable view durable: on
// the disk when it returns true.
bool FlushDatabaseFile(DbMapping* pMapping, uint32_t offset, uint32_t length);

// Releases the view and the file. Changed pages reach the file without an
// explicit flush.
void UnmapDatabaseFile(DbMapping* pMapping);
