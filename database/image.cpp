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

// memchr, not strnlen: every msvcrt.dll has memchr, where strnlen would be
// linked into the program from the compiler's library, unwind tables and
// all.
static void StoreName(unsigned char* view, uint32_t field, const char* name)
{
    const void* pNul = memchr(name, 0, DB_NAME_SIZE - 1);
    const size_t length =
        pNul ? size_t(static_cast<const char*>(pNul) - name) : size_t(DB_NAME_SIZE - 1);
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

// Room made in place: the chain's nodes after its packed front (the nodes
// from the head on that already lie DB_NODE_USED apart) copied, in order,
// DB_NODE_USED apart right after that front, into bytes that no node of
// the chain reaches, since links only lead forward.
struct RoomPlan {
    uint32_t front;  // the front's last node, whose link publishes the copies
    uint32_t first;  // the first node to move
    uint32_t copies; // nodes to move; 0 where the whole chain is packed
};

static DbStatus PlanRoom(const unsigned char* image, uint32_t head, uint32_t last, RoomPlan* pPlan)
{
    uint32_t front = head;
    while (front != last && ReadDbU32(image, front + DB_NODE_LINK) == DB_NODE_USED)
        front += DB_NODE_USED;
    pPlan->front = front;
    pPlan->first = 0;
    pPlan->copies = 0;
    if (front == last)
        return DB_OK;
    // The walk has checked every link up to `last`.
    pPlan->first = front + ReadDbU32(image, front + DB_NODE_LINK);
    uint32_t copies = 1;
    for (uint32_t node = pPlan->first; node != last; node += ReadDbU32(image, node + DB_NODE_LINK))
        copies++;
    pPlan->copies = copies;
    // Another program's layout may leave no gap before its first node to
    // move; nothing of it is moved then.
    const uint64_t copiesEnd = uint64_t(front) + uint64_t(DB_NODE_USED) * (copies + 1);
    return copiesEnd <= pPlan->first ? DB_OK : DB_FULL_LAYOUT;
}

// Copies are made durable before the one link write that publishes them,
// which lies inside one 512-byte sector: a power cut leaves the old chain
// or the packed one, and the old nodes stay where they were, unreachable.
static DbStatus MakeRoom(unsigned char* image, const RoomPlan& plan, const DbFlusher* flusher)
{
    uint32_t from = plan.first;
    const uint32_t start = plan.front + DB_NODE_USED;
    for (uint32_t i = 0; i < plan.copies; i++) {
        const uint32_t to = start + i * DB_NODE_USED;
        const uint32_t next = from + ReadDbU32(image, from + DB_NODE_LINK);
        memmove(image + to, image + from, DB_NODE_USED);
        WriteDbU32(image, to + DB_NODE_LINK, i + 1 < plan.copies ? DB_NODE_USED : 0);
        from = next;
    }
    FinishAppendStep(image, APPEND_ROOM_COPIED);
    if (!Flush(flusher, start, plan.copies * DB_NODE_USED))
        return DB_NOT_SAVED;
    WriteDbU32(image, plan.front + DB_NODE_LINK, DB_NODE_USED);
    FinishAppendStep(image, APPEND_ROOM_PUBLISHED);
    return Flush(flusher, plan.front + DB_NODE_LINK, 4) ? DB_OK : DB_NOT_SAVED;
}

// Where the next node goes behind `last`: DB_NODE_STRIDE after it, as the
// program lays a file out, else DB_NODE_USED after it; 0 where neither fits.
static uint32_t NextNodeBehind(uint32_t last)
{
    if (NodeFitsInView(uint64_t(last) + DB_NODE_STRIDE))
        return last + DB_NODE_STRIDE;
    if (NodeFitsInView(uint64_t(last) + DB_NODE_USED))
        return last + DB_NODE_USED;
    return 0;
}

// The append behind `last`, the chain's last record node (or its head) as
// the walk found it; *pNewNode (where given) is then the new node.
static DbStatus AppendBehind(unsigned char* image, uint32_t last, const char* commonName,
                             const char* scientificName, const DbFlusher* flusher,
                             uint32_t* pNewNode)
{
    const bool emptyByHeader = ReadDbU32(image, DB_HEADER_FIRST_NODE) == 0;
    const uint32_t head = emptyByHeader ? DB_HEADER_SIZE : ReadDbU32(image, DB_HEADER_FIRST_NODE);
    // Everything is decided before the first byte is written, so that a
    // refusal leaves the image as it was.
    RoomPlan room = {0, 0, 0};
    uint32_t newNode = 0;
    if (NodeFitsInView(uint64_t(last) + DB_NODE_STRIDE)) {
        newNode = last + DB_NODE_STRIDE;
    } else {
        const DbStatus planned = PlanRoom(image, head, last, &room);
        if (planned != DB_OK)
            return planned;
        newNode = NextNodeBehind(room.front + room.copies * DB_NODE_USED);
        if (newNode == 0)
            return DB_FULL;
    }

    if (room.copies > 0) {
        const DbStatus made = MakeRoom(image, room, flusher);
        if (made != DB_OK)
            return made;
        last = room.front + room.copies * DB_NODE_USED;
    } else if (ReadDbU32(image, last + DB_NODE_LINK) != 0) {
        // A last node that still links on (to an unfinished add's blank
        // node, or nowhere at a head that held no chain) is made the last
        // for good before its old target is written over: filling a node
        // that a durable link already reaches would show it half made.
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
    WriteDbU32(image, last + DB_NODE_LINK, newNode - last);
    FinishAppendStep(image, APPEND_LINKED);
    if (pNewNode)
        *pNewNode = newNode;
    if (!emptyByHeader)
        return Flush(flusher, last, DB_NODE_LINK + 4) ? DB_OK : DB_NOT_SAVED;
    // A chain taken up from behind the header may have a head that lost
    // its inUse; the header leads to it only once it is in use again.
    if (last != DB_HEADER_SIZE) {
        if (!Flush(flusher, last, DB_NODE_LINK + 4))
            return DB_NOT_SAVED;
        WriteDbU32(image, DB_HEADER_SIZE + DB_NODE_IN_USE, 1);
    }
    WriteDbU32(image, DB_HEADER_FIRST_NODE, DB_HEADER_SIZE);
    FinishAppendStep(image, APPEND_HEADER_SET);
    // firstNode and the head lie in the file's first 512-byte sector: one
    // flush makes them durable together.
    const uint32_t flushEnd =
        last == DB_HEADER_SIZE ? last + DB_NODE_LINK + 4 : DB_HEADER_SIZE + DB_NODE_IN_USE + 4;
    return Flush(flusher, DB_HEADER_FIRST_NODE, flushEnd - DB_HEADER_FIRST_NODE) ? DB_OK
                                                                                 : DB_NOT_SAVED;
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
        return emptyByHeader ? DB_OLD_CHAIN_DAMAGED : DB_CORRUPT;
    return AppendBehind(image, last, commonName, scientificName, flusher, nullptr);
}

uint32_t AppendUntilRefused(unsigned char* image)
{
    if (AppendImageRecord(image, "", "") != DB_OK)
        return 0;
    // Each add leaves its node the chain's last, so the next one need not
    // walk the chain to find it.
    uint32_t last = 0;
    WalkChain(image, nullptr, nullptr, &last);
    uint32_t added = 1;
    while (added <= DB_PACKED_CAPACITY &&
           AppendBehind(image, last, "", "", nullptr, &last) == DB_OK)
        added++;
    return added;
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
