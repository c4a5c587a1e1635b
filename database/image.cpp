// The image layer: the program's one reader and writer of a database held
// in memory.
#include <atomic>
#include <cstring>

#include "chain.h"
#include "image.h"

void (*pAppendStepHook)(const unsigned char* image, int step) = nullptr;

static const char ID_TEXT[] = "Kestova plant database";
static_assert(sizeof ID_TEXT <= DB_ID_TEXT_SIZE - 1, "identification text too long");

// Keeps the compiler from moving stores across a step of an append: a
// process killed between two steps must leave the earlier ones complete.
static void FinishAppendStep(const unsigned char* image, int step)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (pAppendStepHook)
        pAppendStepHook(image, step);
}

void InitialiseHeader(unsigned char* image)
{
    WriteDbU32(image, DB_HEADER_MAGIC, DB_MAGIC);
    WriteDbU32(image, DB_HEADER_HEADER_SIZE, DB_HEADER_SIZE);
    WriteDbU32(image, DB_HEADER_FIRST_NODE, 0);
    memcpy(image + DB_HEADER_ID_TEXT, ID_TEXT, sizeof ID_TEXT);
}

struct LoadContext {
    RecordSink sink;
    void* context;
};

static void DeliverRecord(const unsigned char* view, uint32_t node, void* context)
{
    const LoadContext* pLoad = static_cast<const LoadContext*>(context);
    char commonName[DB_NAME_SIZE];
    char scientificName[DB_NAME_SIZE];
    CopyNameField(commonName, view, node + DB_NODE_COMMON_NAME);
    CopyNameField(scientificName, view, node + DB_NODE_SCIENTIFIC_NAME);
    pLoad->sink(commonName, scientificName, pLoad->context);
}

DbStatus LoadRecords(const unsigned char* image, RecordSink sink, void* context)
{
    LoadContext load = {sink, context};
    const WalkEnd end = WalkChain(image, DeliverRecord, &load, nullptr);
    return end == WALK_EMPTY || end == WALK_DONE ? DB_OK : DB_CORRUPT;
}

static void StoreName(unsigned char* view, uint32_t field, const char* name)
{
    const size_t length = strnlen(name, DB_NAME_SIZE - 1);
    memcpy(view + field, name, length);
    view[field + length] = 0;
}

DbStatus AppendImageRecord(unsigned char* image, const char* commonName, const char* scientificName,
                           const DbFlusher* flusher)
{
    (void)flusher;
    // With firstNode 0 the database is empty by its header. A chain found at
    // DB_HEADER_SIZE is followed and kept when its head is in use and its
    // links hold; otherwise a new chain starts there.
    const bool emptyByHeader = ReadDbU32(image, DB_HEADER_FIRST_NODE) == 0;
    const uint32_t head = DB_HEADER_SIZE;
    uint32_t last = head;
    if (emptyByHeader) {
        const bool inUse = ReadDbU32(image, head + DB_NODE_IN_USE) == 1;
        const bool chained = WalkLinks(image, head, nullptr, nullptr, &last) == WALK_DONE;
        if (!chained || (!inUse && last != head))
            last = head;
    } else if (WalkChain(image, nullptr, nullptr, &last) != WALK_DONE) {
        return DB_CORRUPT;
    }
    const uint64_t node = uint64_t(last) + DB_NODE_STRIDE;
    if (!NodeFitsInView(node))
        return DB_FULL;
    // Fill the new node before anything points at it, and publish it last,
    // so that a kill at any point leaves either the old chain or the new.
    const uint32_t newNode = uint32_t(node);
    StoreName(image, newNode + DB_NODE_SCIENTIFIC_NAME, scientificName);
    StoreName(image, newNode + DB_NODE_COMMON_NAME, commonName);
    WriteDbU32(image, newNode + DB_NODE_IN_USE, 1);
    WriteDbU32(image, newNode + DB_NODE_LINK, 0);
    FinishAppendStep(image, 1);
    WriteDbU32(image, last + DB_NODE_IN_USE, 1);
    FinishAppendStep(image, 2);
    WriteDbU32(image, last + DB_NODE_LINK, DB_NODE_STRIDE);
    FinishAppendStep(image, 3);
    if (emptyByHeader) {
        WriteDbU32(image, DB_HEADER_FIRST_NODE, DB_HEADER_SIZE);
        FinishAppendStep(image, 4);
    }
    return DB_OK;
}

bool FillImageFromFile(unsigned char* image, FileChunkReader read, void* source)
{
    uint32_t total = 0;
    while (total < DB_MAP_SIZE) {
        const int32_t got = read(source, image + total, DB_MAP_SIZE - total);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        total += uint32_t(got);
    }
    memset(image + total, 0, DB_MAP_SIZE - total);
    return true;
}
