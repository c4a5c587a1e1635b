#include <atomic>
#include <cstring>

#include "chain.h"
#include "database.h"
#include "platform.h"

unsigned char* pDbView = nullptr;
void (*pShowDbMessage)(const char* text) = ShowPlatformMessage;
void (*pAppendStepHook)(int step) = nullptr;

static const char ID_TEXT[] = "Kestova plant database";
static_assert(sizeof ID_TEXT <= DB_ID_TEXT_SIZE - 1, "identification text too long");

// Keeps the compiler from moving stores across a step of an append: a
// process killed between two steps must leave the earlier ones complete.
static void FinishAppendStep(int step)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (pAppendStepHook)
        pAppendStepHook(step);
}

static void InitialiseHeader(unsigned char* view)
{
    WriteDbU32(view, DB_HEADER_MAGIC, DB_MAGIC);
    WriteDbU32(view, DB_HEADER_HEADER_SIZE, DB_HEADER_SIZE);
    WriteDbU32(view, DB_HEADER_FIRST_NODE, 0);
    memcpy(view + DB_HEADER_ID_TEXT, ID_TEXT, sizeof ID_TEXT);
}

void OpenDatabase(RecordSink sink)
{
    pDbView = MapDatabaseFile(DB_FILE_NAME);
    if (!pDbView) {
        pShowDbMessage(DB_TEXT_NOT_OPENED);
        return;
    }
    const uint32_t magic = ReadDbU32(pDbView, DB_HEADER_MAGIC);
    if (magic == DB_MAGIC) {
        LoadRecords(pDbView, sink);
        return;
    }
    if (magic != 0)
        pShowDbMessage(DB_TEXT_CORRUPT);
    InitialiseHeader(pDbView);
}

static void DeliverRecord(const unsigned char* view, uint32_t node, void* context)
{
    char commonName[DB_NAME_SIZE];
    char scientificName[DB_NAME_SIZE];
    CopyNameField(commonName, view, node + DB_NODE_COMMON_NAME);
    CopyNameField(scientificName, view, node + DB_NODE_SCIENTIFIC_NAME);
    (*static_cast<RecordSink*>(context))(commonName, scientificName);
}

void LoadRecords(const unsigned char* view, RecordSink sink)
{
    switch (WalkChain(view, DeliverRecord, &sink, nullptr)) {
    case WALK_EMPTY:
    case WALK_DONE:
        return;
    case WALK_HEAD_OUTSIDE:
    case WALK_HEAD_NOT_IN_USE:
    case WALK_LINK_OUTSIDE:
        pShowDbMessage(DB_TEXT_CORRUPT);
        return;
    }
}

// Walks from `head` to the last node. False when a link leads outside.
static bool FindLastNode(const unsigned char* view, uint32_t head, uint32_t* pLast)
{
    uint32_t node = head;
    for (;;) {
        uint32_t next = 0;
        switch (FollowLink(view, node, &next)) {
        case LINK_END:
            *pLast = node;
            return true;
        case LINK_NEXT:
            node = next;
            break;
        case LINK_OUTSIDE:
            return false;
        }
    }
}

static void StoreName(unsigned char* view, uint32_t field, const char* name)
{
    const size_t length = strnlen(name, DB_NAME_SIZE - 1);
    memcpy(view + field, name, length);
    view[field + length] = 0;
}

bool AppendRecord(const char* commonName, const char* scientificName)
{
    unsigned char* view = pDbView;
    if (!view) {
        pShowDbMessage(DB_TEXT_NOT_OPENED);
        return false;
    }
    // With firstNode 0 the database is empty by its header. A chain found at
    // DB_HEADER_SIZE is followed and kept when its head is in use and its
    // links hold; otherwise a new chain starts there.
    const bool emptyByHeader = ReadDbU32(view, DB_HEADER_FIRST_NODE) == 0;
    uint32_t head = DB_HEADER_SIZE;
    uint32_t last = head;
    if (emptyByHeader) {
        const bool inUse = ReadDbU32(view, head + DB_NODE_IN_USE) == 1;
        const bool chained = FindLastNode(view, head, &last);
        if (!chained || (!inUse && last != head))
            last = head;
    } else {
        if (CheckHead(view) != HEAD_SOUND ||
            !FindLastNode(view, ReadDbU32(view, DB_HEADER_FIRST_NODE), &last)) {
            pShowDbMessage(DB_TEXT_CORRUPT);
            return false;
        }
    }
    const uint64_t node = uint64_t(last) + DB_NODE_STRIDE;
    if (!NodeFitsInView(node)) {
        pShowDbMessage(DB_TEXT_FULL);
        return false;
    }
    // Fill the new node before anything points at it, and publish it last,
    // so that a kill at any point leaves either the old chain or the new.
    const uint32_t newNode = uint32_t(node);
    StoreName(view, newNode + DB_NODE_SCIENTIFIC_NAME, scientificName);
    StoreName(view, newNode + DB_NODE_COMMON_NAME, commonName);
    WriteDbU32(view, newNode + DB_NODE_IN_USE, 1);
    WriteDbU32(view, newNode + DB_NODE_LINK, 0);
    FinishAppendStep(1);
    WriteDbU32(view, last + DB_NODE_IN_USE, 1);
    FinishAppendStep(2);
    WriteDbU32(view, last + DB_NODE_LINK, DB_NODE_STRIDE);
    FinishAppendStep(3);
    if (emptyByHeader) {
        WriteDbU32(view, DB_HEADER_FIRST_NODE, DB_HEADER_SIZE);
        FinishAppendStep(4);
    }
    return true;
}

void CloseDatabase()
{
    if (!pDbView)
        return;
    UnmapDatabaseFile(pDbView);
    pDbView = nullptr;
}
