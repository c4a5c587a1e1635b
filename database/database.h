// The plant database's format: the layout of Data.txt, one plant, and the
// statuses the store reports. Nothing here touches a file or a buffer; the
// image layer (image.h) works on the bytes, the session (session.h) holds
// the program's file.
//
// The file is worked on in place through a read/write mapping of its first
// DB_MAP_SIZE bytes. A 77-byte header is followed by a chain of nodes; the
// head node is a sentinel and every further node holds one plant. All
// integers are unsigned 32-bit little-endian and lie unaligned.
#pragma once

#include <cstdint>

constexpr const char DB_FILE_NAME[] = "Data.txt";
constexpr uint32_t DB_MAP_SIZE = 1000000;
constexpr uint32_t DB_MAGIC = 0x4B657374; // "tseK" as stored
constexpr uint32_t DB_HEADER_SIZE = 77;
constexpr uint32_t DB_NODE_STRIDE = 16528;
constexpr uint32_t DB_NAME_SIZE = 64;
constexpr uint32_t DB_NODE_USED = 136;
constexpr uint32_t DB_CAPACITY = 60;

// DatabaseHeader, offsets from the start of the file.
constexpr uint32_t DB_HEADER_MAGIC = 0;
constexpr uint32_t DB_HEADER_HEADER_SIZE = 4;
constexpr uint32_t DB_HEADER_FIRST_NODE = 8;
constexpr uint32_t DB_HEADER_ID_TEXT = 12;
constexpr uint32_t DB_ID_TEXT_SIZE = 65;

// RecordNode, offsets from the first byte of a node.
constexpr uint32_t DB_NODE_IN_USE = 0;
constexpr uint32_t DB_NODE_LINK = 4;
constexpr uint32_t DB_NODE_COMMON_NAME = 8;
constexpr uint32_t DB_NODE_SCIENTIFIC_NAME = 72;

// One plant. Between the parts of the program it travels as two texts,
// common name first; in the file each name has a field of DB_NAME_SIZE.
struct PlantRecord {
    char commonName[DB_NAME_SIZE];
    char scientificName[DB_NAME_SIZE];
};

// What an open, a load or an append met. The store shows no text; the
// caller turns these into the user's messages.
// Each cause has a status of its own, since each needs the user to do
// something else.
enum DbStatus {
    DB_OK,                  // opened and loaded, or the record is stored
    DB_FULL,                // no node fits, even after the store has made room
    DB_FULL_LAYOUT,         // the next node does not fit and the chain's layout
                            // cannot be packed in place (another program's)
    DB_CORRUPT,             // the chain is damaged: the records before the damage
                            // were delivered, and nothing can be added
    DB_OLD_CHAIN_DAMAGED,   // the header leads to no record, but an old chain
                            // behind it holds some and is damaged: nothing is
                            // added, since a new chain would be written over it
    DB_NOT_A_DATABASE,      // the magic is bad: the file's bytes are kept in a
                            // copy beside it, then its header is rewritten
    DB_NOT_A_DATABASE_KEPT, // the magic is bad and no copy could be made:
                            // the file is left as it was
    DB_IN_USE,              // another program holds the file
    DB_READ_ONLY,           // the file is shown but cannot be written
    DB_NO_ROOM,             // the disk lacks the space the file needs
    DB_NOT_OPENED,          // the file could not be opened or made, for any other cause
    DB_NOT_SAVED,           // the medium failed to take the bytes (a flush failed)
};

// Receives one loaded record. The texts live only for the call; `context`
// is what the caller of the load passed.
typedef void (*RecordSink)(const char* commonName, const char* scientificName, void* context);
