// The image layer: a database as DB_MAP_SIZE bytes in memory, wherever
// they come from. The program's session maps Data.txt and works through
// these; plantdb reads files into a buffer and builds new ones with the
// same code, so there is one reader and one writer of the layout.
#pragma once

#include <cstdint>

#include "database.h"

// The most records an image holds: nodes DB_NODE_USED apart after a head
// at DB_HEADER_SIZE, the last one's bytes ending within DB_MAP_SIZE.
constexpr uint32_t DB_PACKED_CAPACITY =
    (DB_MAP_SIZE - DB_HEADER_SIZE - DB_NODE_USED) / DB_NODE_USED;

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

// Appends one record in the program's own layout: the new node
// DB_NODE_STRIDE after the last one. Where that does not fit, room is made
// in place first: the nodes after the chain's packed front (from the head
// on, DB_NODE_USED apart) are copied DB_NODE_USED apart right after it,
// made durable, and published by one link write; the new node then goes
// DB_NODE_STRIDE after the last node, or DB_NODE_USED after it where that
// does not fit. The new node is filled and made durable before anything
// points at it; then the link that publishes it is written and made
// durable, so that an add that returned DB_OK is on the medium, and a
// power cut at any moment leaves the old records or the old ones and the
// new. Refusals, on which not a byte is written: DB_CORRUPT (a damaged
// chain), DB_OLD_CHAIN_DAMAGED (a damaged one behind a header that leads
// to none), DB_FULL_LAYOUT (the copies would not fit before the first node
// to move), DB_FULL (no node fits even after making room). DB_NOT_SAVED when a flush failed: the
// view may then hold the new record though the medium may not. `flusher`
// is null for an image that lives in memory only.
DbStatus AppendImageRecord(unsigned char* image, const char* commonName, const char* scientificName,
                           const DbFlusher* flusher = nullptr);

// Appends records of two empty names to `image` until an add is refused,
// as AppendImageRecord would one by one: how many it took. The room count
// runs it on an image it has no more use for.
uint32_t AppendUntilRefused(unsigned char* image);

// The steps of an append, as pAppendStepHook sees them.
enum AppendStep {
    APPEND_NODE_FILLED = 1,    // the new node is filled
    APPEND_LAST_IN_USE = 2,    // the last node is in use
    APPEND_LINKED = 3,         // the last node links to the new one
    APPEND_HEADER_SET = 4,     // firstNode is set, on a database empty by its header
    APPEND_UNFINISHED_CUT = 5, // the link to an unfinished add's node is 0,
                               // before anything is written over that node
    APPEND_ROOM_COPIED = 6,    // the nodes to move are copied, unreachable
    APPEND_ROOM_PUBLISHED = 7, // the front's last node links to the copies
};

// Called after each step of an append. Null in the program; tests use it
// to see the bytes a process killed at that point would leave.
extern void (*pAppendStepHook)(const unsigned char* image, int step);

// Writes `count` records into `image`, which holds an initialised header
// and zeros after it: the head at DB_HEADER_SIZE, each record DB_NODE_USED
// bytes after the one before, so that the program's own adds find the most
// room after the last one. False, and nothing written, above
// DB_PACKED_CAPACITY.
bool WritePackedRecords(unsigned char* image, const PlantRecord* records, uint32_t count);

// Reads the next bytes of a file, at most `room` of them, into `into`: how
// many it read, 0 at the file's end, or -1 when reading failed. `source`
// is the reader's own.
typedef int32_t (*FileChunkReader)(void* source, unsigned char* into, uint32_t room);

// Fills `image` as the program sees a file: its first DB_MAP_SIZE bytes,
// zeros after the end of a shorter one, read through `read` from the
// file's start. False when a read failed; `image` then means nothing.
bool FillImageFromFile(unsigned char* image, FileChunkReader read, void* source);
