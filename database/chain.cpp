// The chain walk that every reader of a database shares, and the name
// fields' bounds.
#include "chain.h"

#include <cstring>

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

void CopyNameField(char* name, const unsigned char* view, uint32_t field)
{
    const unsigned char* pField = view + field;
    const void* pNul = memchr(pField, 0, DB_NAME_SIZE - 1);
    const size_t length =
        pNul ? size_t((const unsigned char*)pNul - pField) : size_t(DB_NAME_SIZE - 1);
    memcpy(name, pField, length);
    name[length] = '\0';
}

bool NameFieldTerminated(const unsigned char* view, uint32_t field)
{
    return memchr(view + field, 0, DB_NAME_SIZE) != nullptr;
}
