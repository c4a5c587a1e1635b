// The image layer: the program's one reader and writer of a database held
// in memory.
#include <atomic>
#include <cstring>

#include "chain.h"
#include "image.h"
#include "name_field.h"

void (*pAppendStepHook)(const unsigned char* image, int step) = nullptr;

static const char ID_TEXT[] = "Kestova plant database";
static_assert(sizeof ID_TEXT <= DB_ID_TEXT_SIZE - 1, "identification text too long");
static_assert(DB_HEADER_SIZE + uint64_t(DB_NODE_USED) * (DB_PACKED_CAPACITY + 1) <= DB_MAP_SIZE,
              "the last packed record fits");

// Keeps the compiler from moving stores across a step of an append: a
// process killed between two steps must leave the earlier ones complete.
static void FinishAppendStep(const unsigned char* image, int step)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (pAppendStepHook)
        pAppendStepHook(image, step);
}

static bool Flush(const DbFlusher* flusher, uint32_t offset, uint32_t length)
{
    return !flusher || flusher->flush(flusher->context, offset, length);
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

// The names first and inUse and the link last, so that a node cut short
// by a kill while it is filled is never taken for a whole one.
static void FillNode(unsigned char* view, uint32_t node, uint32_t link, const char* commonName,
                     const char* scientificName)
{
    StoreName(view, node + DB_NODE_SCIENTIFIC_NAME, scientificName);
    StoreName(view, node + DB_NODE_COMMON_NAME, commonName);
    WriteDbU32(view, node + DB_NODE_IN_USE, 1);
    WriteDbU32(view, node + DB_NODE_LINK, link);
}

DbStatus AppendImageRecord(unsigned char* image, const char* commonName, const char* scientificName,
                           const DbFlusher* flusher)
{
    // With firstNode 0 the database is empty by its header, and the chain
    // at DB_HEADER_SIZE decides: one that holds records is followed, one
    // that is damaged is never written over, and where none holds a record
    // a new chain starts there.
    const bool emptyByHeader = ReadDbU32(image, DB_HEADER_FIRST_NODE) == 0;
    uint32_t last = DB_HEADER_SIZE;
    const WalkEnd end = emptyByHeader ? WalkChainBehindHeader(image, nullptr, nullptr, &last)
                                      : WalkChain(image, nullptr, nullptr, &last);
    if (end != WALK_EMPTY && end != WALK_DONE)
        return DB_CORRUPT;
    const uint64_t node = uint64_t(last) + DB_NODE_STRIDE;
    if (!NodeFitsInView(node))
        return DB_FULL;
    const uint32_t newNode = uint32_t(node);

    // A last node that still links on (to an unfinished add's blank node,
    // or nowhere at a head that held no chain) is made the last for good
    // before its old target is written over: filling a node that a durable
    // link already reaches would show it half made.
    if (ReadDbU32(image, last + DB_NODE_LINK) != 0) {
        WriteDbU32(image, last + DB_NODE_LINK, 0);
        FinishAppendStep(image, APPEND_UNFINISHED_CUT);
        if (!Flush(flusher, last + DB_NODE_LINK, 4))
            return DB_NOT_SAVED;
    }

    // The node reaches the medium before anything points at it, since the
    // pages of a mapping are written back in any order.
    FillNode(image, newNode, 0, commonName, scientificName);
    FinishAppendStep(image, APPEND_NODE_FILLED);
    if (!Flush(flusher, newNode, DB_NODE_USED))
        return DB_NOT_SAVED;

    WriteDbU32(image, last + DB_NODE_IN_USE, 1);
    FinishAppendStep(image, APPEND_LAST_IN_USE);
    WriteDbU32(image, last + DB_NODE_LINK, DB_NODE_STRIDE);
    FinishAppendStep(image, APPEND_LINKED);
    if (!emptyByHeader)
        return Flush(flusher, last, DB_NODE_LINK + 4) ? DB_OK : DB_NOT_SAVED;
    // firstNode, and the head where it is the last node, lie in the file's
    // first 512-byte sector: one flush makes them durable together.
    // A chain taken up from behind the header may have a head that lost
    // its inUse; the header leads to it only once it is in use again.
    if (last != DB_HEADER_SIZE) {
        if (!Flush(flusher, last, DB_NODE_LINK + 4))
            return DB_NOT_SAVED;
        WriteDbU32(image, DB_HEADER_SIZE + DB_NODE_IN_USE, 1);
    }
    WriteDbU32(image, DB_HEADER_FIRST_NODE, DB_HEADER_SIZE);
    FinishAppendStep(image, APPEND_HEADER_SET);
    const uint32_t flushEnd =
        last == DB_HEADER_SIZE ? last + DB_NODE_LINK + 4 : DB_HEADER_SIZE + DB_NODE_IN_USE + 4;
    return Flush(flusher, DB_HEADER_FIRST_NODE, flushEnd - DB_HEADER_FIRST_NODE) ? DB_OK
                                                                                 : DB_NOT_SAVED;
}

bool WritePackedRecords(unsigned char* image, const PlantRecord* records, uint32_t count)
{
    if (count > DB_PACKED_CAPACITY)
        return false;
    if (count == 0)
        return true;
    uint32_t node = DB_HEADER_SIZE;
    WriteDbU32(image, node + DB_NODE_IN_USE, 1);
    WriteDbU32(image, node + DB_NODE_LINK, DB_NODE_USED);
    for (uint32_t i = 0; i < count; i++) {
        node += DB_NODE_USED;
        FillNode(image, node, i + 1 < count ? DB_NODE_USED : 0, records[i].commonName,
                 records[i].scientificName);
    }
    WriteDbU32(image, DB_HEADER_FIRST_NODE, DB_HEADER_SIZE);
    return true;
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
