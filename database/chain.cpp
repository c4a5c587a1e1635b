#include "chain.h"

#include <cstring>

HeadState CheckHead(const unsigned char* view)
{
    const uint32_t head = ReadDbU32(view, DB_HEADER_FIRST_NODE);
    if (head == 0)
        return HEAD_NONE;
    if (!NodeFitsInView(head))
        return HEAD_OUTSIDE;
    if (ReadDbU32(view, head + DB_NODE_IN_USE) != 1)
        return HEAD_NOT_IN_USE;
    return HEAD_SOUND;
}

WalkEnd WalkChain(const unsigned char* view, NodeVisitor visit, void* context, uint32_t* pFaultNode)
{
    switch (CheckHead(view)) {
    case HEAD_NONE:
        return WALK_EMPTY;
    case HEAD_OUTSIDE:
        return WALK_HEAD_OUTSIDE;
    case HEAD_NOT_IN_USE:
        return WALK_HEAD_NOT_IN_USE;
    case HEAD_SOUND:
        break;
    }
    uint32_t node = ReadDbU32(view, DB_HEADER_FIRST_NODE);
    for (;;) {
        uint32_t next = node;
        if (FollowLink(view, node, &next) == LINK_OUTSIDE) {
            if (pFaultNode)
                *pFaultNode = node;
            return WALK_LINK_OUTSIDE;
        }
        node = next;
        visit(view, node, context);
        if (ReadDbU32(view, node + DB_NODE_LINK) == 0)
            return WALK_DONE;
    }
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
