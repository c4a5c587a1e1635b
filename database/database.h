// The plant database: layout of Data.txt and the store that keeps it.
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

// The messages the store shows. These are the program's own words.
constexpr const char DB_TEXT_CORRUPT[] = "The Database is Corrupt";
constexpr const char DB_TEXT_FULL[] = "The Database is Full";
constexpr const char DB_TEXT_NOT_OPENED[] = "The Database could not be opened";

// One plant. Between the parts of the program it travels as two texts,
// common name first; in the file each name has a field of DB_NAME_SIZE.
struct PlantRecord {
    char commonName[DB_NAME_SIZE];
    char scientificName[DB_NAME_SIZE];
};

// Receives one loaded record. The texts live only for the call.
typedef void (*RecordSink)(const char* commonName, const char* scientificName);

// Base of the mapped view; null while no database is open.
extern unsigned char* pDbView;

// Opens or creates Data.txt in the current directory, checks or initialises
// its header and hands every stored record, in chain order, to `sink`.
void OpenDatabase(RecordSink sink);

// Walks the chain in `view` and hands every record to `sink`.
void LoadRecords(const unsigned char* view, RecordSink sink);

// Appends one record. Returns true only when the record is in the file; on
// false the user has been told why and the file is unchanged.
bool AppendRecord(const char* commonName, const char* scientificName);

// Releases the view and the file.
void CloseDatabase();

// Every message the store shows goes through here; tests point it elsewhere
// so that no test waits on a message box.
extern void (*pShowDbMessage)(const char* text);

// Called after each step of an append that reaches the file (1: the new
// node is filled, 2: the last node is in use, 3: it links to the new node,
// 4: firstNode is set). Null in the program; tests use it to see the bytes
// a process killed at that point would leave.
extern void (*pAppendStepHook)(int step);
