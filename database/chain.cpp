// The chain walk that every reader of a database shares, and the rules for
// the chain behind a header and for an unfinished add.
#include "chain.h"

#include "database.h"

bool NodeIsBlank(const unsigned char* view, uint32_t node)
{
    const unsigned char* p = view + node;
    for (uint32_t i = 0; i < DB_NODE_USED; i++)
        if (p[i] != 0)
            return false;
    return true;
}

WalkEnd WalkLinks(const unsigned char* view, uint32_t node, NodeVisitor visit, void* context,
                  uint32_t* pEndNode)
{
    for (;;) {
        const uint32_t link = ReadDbU32(view, node + DB_NODE_LINK);
        if (link != 0) {
            // A link shorter than a node would let the next node overlap
            // this one; nothing writes that, and refusing it bounds every
            // walk.
            const uint64_t next = uint64_t(node) + link;
            if (link < DB_NODE_USED || !NodeFitsInView(next)) {
                if (pEndNode)
                    *pEndNode = node;
                return WALK_LINK_OUTSIDE;
            }
            // A blank node has link 0, so it can only be the last one; its
            // link is read first, which spares the others the look.
            if (ReadDbU32(view, uint32_t(next) + DB_NODE_LINK) == 0 &&
                NodeIsBlank(view, uint32_t(next))) {
                if (pEndNode)
                    *pEndNode = node;
                return WALK_DONE;
            }
            node = uint32_t(next);
        }
        if (visit)
            visit(view, node, context);
        if (ReadDbU32(view, node + DB_NODE_LINK) == 0) {
            if (pEndNode)
                *pEndNode = node;
            return WALK_DONE;
        }
    }
}

WalkEnd WalkChain(const unsigned char* view, NodeVisitor visit, void* context, uint32_t* pEndNode)
{
    const uint32_t head = ReadDbU32(view, DB_HEADER_FIRST_NODE);
    if (head == 0)
        return WALK_EMPTY;
    if (!NodeFitsInView(head))
        return WALK_HEAD_OUTSIDE;
    if (ReadDbU32(view, head + DB_NODE_IN_USE) != 1)
        return WALK_HEAD_NOT_IN_USE;
    return WalkLinks(view, head, visit, context, pEndNode);
}

struct CountedVisit {
    NodeVisitor visit;
    void* context;
    uint32_t visited;
};

static void CountNode(const unsigned char* view, uint32_t node, void* context)
{
    CountedVisit* pCounted = static_cast<CountedVisit*>(context);
    pCounted->visited++;
    if (pCounted->visit)
        pCounted->visit(view, node, pCounted->context);
}

WalkEnd WalkChainBehindHeader(const unsigned char* view, NodeVisitor visit, void* context,
                              uint32_t* pEndNode)
{
    const uint32_t head = DB_HEADER_SIZE;
    uint32_t end = head;
    WalkEnd walked = WALK_EMPTY;
    // The head with link 0 is no record here, though WalkLinks would hand
    // it over: that is the file of a first add killed between its steps.
    if (ReadDbU32(view, head + DB_NODE_LINK) != 0) {
        CountedVisit counted = {visit, context, 0};
        walked = WalkLinks(view, head, CountNode, &counted, &end);
        // Nothing reached is nothing to keep: the bytes at the head are then
        // not a chain (the text of a file that was never a database).
        if (counted.visited == 0) {
            walked = WALK_EMPTY;
            end = head;
        }
    }
    if (pEndNode)
        *pEndNode = end;
    return walked;
}

uint32_t UnfinishedAddAfter(const unsigned char* view, uint32_t lastNode)
{
    const uint32_t link = ReadDbU32(view, lastNode + DB_NODE_LINK);
    return link == 0 ? 0 : lastNode + link;
}
