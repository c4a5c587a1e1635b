// The image layer: a database as DB_MAP_SIZE bytes in memory, wherever
// they come from. The program's session maps Data.txt and works through
// these; plantdb reads files into a buffer and builds new ones with the
// same code, so there is one reader and one writer of the layout.
#pragma once

#include <cstdint>

#include "database.h"

// Writes a header for an empty database: the magic, the header size,
// firstNode 0 and the identification text. Nothing else is touched.
void InitialiseHeader(unsigned char* image);

// Walks the chain in `image` and hands every record to `sink`. DB_OK, or
// DB_CORRUPT after the records before the damage.
DbStatus LoadRecords(const unsigned char* image, RecordSink sink, void* context);

// Makes bytes [offset, offset + length) of an image durable on the medium
// that holds it, before the append goes on. False when that failed.
struct DbFlusher {
    bool (*flush)(void* context, uint32_t offset, uint32_t length);
    void* context;
};

// Appends one record in the program's own layout, filling the new node
// before anything points at it. DB_OK, DB_FULL or DB_CORRUPT; on anything
// but DB_OK not a byte is written. `flusher` is null for an image that
// lives in memory only.
DbStatus AppendImageRecord(unsigned char* image, const char* commonName, const char* scientificName,
                           const DbFlusher* flusher = nullptr);

// Called after each step of an append (1: the new node is filled, 2: the
// last node is in use, 3: it links to the new node, 4: firstNode is set).
// Null in the program; tests use it to see the bytes a process killed at
// that point would leave.
extern void (*pAppendStepHook)(const unsigned char* image, int step);

// Reads the next bytes of a file, at most `room` of them, into `into`: how
// many it read, 0 at the file's end, or -1 when reading failed. `source`
// is the reader's own.
typedef int32_t (*FileChunkReader)(void* source, unsigned char* into, uint32_t room);

// Fills `image` as the program sees a file: its first DB_MAP_SIZE bytes,
// zeros after the end of a shorter one, read through `read` from the
// file's start. False when a read failed; `image` then means nothing.
bool FillImageFromFile(unsigned char* image, FileChunkReader read, void* source);
