// Bounds-checked access to the bytes of a mapped database. Everything that
// reads or writes the chain goes through these, so that no offset taken
// from the file is touched before it is known to lie inside the view.
#pragma once

#include <cstdint>
#include <cstring>

#include "database.h"

// These run once or more for every node a walk passes, so they live here,
// where every caller can inline them.

// Fixed-width little-endian access at any (unaligned) offset. The caller
// has checked that the four bytes lie inside the view.
inline uint32_t ReadDbU32(const unsigned char* view, uint32_t offset)
{
    unsigned char bytes[4];
    memcpy(bytes, view + offset, sizeof bytes);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

inline void WriteDbU32(unsigned char* view, uint32_t offset, uint32_t value)
{
    const unsigned char bytes[4] = {
        (unsigned char)(value & 0xFF),
        (unsigned char)(value >> 8 & 0xFF),
        (unsigned char)(value >> 16 & 0xFF),
        (unsigned char)(value >> 24 & 0xFF),
    };
    memcpy(view + offset, bytes, sizeof bytes);
}

// True when a whole node starting at `offset` lies after the header and
// inside the mapped bytes. Computed in 64 bits so that no sum wraps.
inline bool NodeFitsInView(uint64_t offset)
{
    return offset >= DB_HEADER_SIZE && offset + DB_NODE_USED <= DB_MAP_SIZE;
}

enum LinkState {
    LINK_END,     // link is 0: this is the last node
    LINK_NEXT,    // *pNext is the following node, wholly inside the view
    LINK_OUTSIDE, // the link overlaps this node or leaves the view
};
// `node` must itself fit in the view.
inline LinkState FollowLink(const unsigned char* view, uint32_t node, uint32_t* pNext)
{
    const uint32_t link = ReadDbU32(view, node + DB_NODE_LINK);
    if (link == 0)
        return LINK_END;
    // A link shorter than a node would let the next node overlap this one;
    // nothing writes that, and refusing it bounds every walk.
    const uint64_t next = uint64_t(node) + link;
    if (link < DB_NODE_USED || !NodeFitsInView(next))
        return LINK_OUTSIDE;
    *pNext = uint32_t(next);
    return LINK_NEXT;
}

enum HeadState {
    HEAD_NONE,       // firstNode is 0: nothing was ever appended
    HEAD_SOUND,      // the head lies inside the view and is in use
    HEAD_OUTSIDE,    // firstNode does not leave room for a node
    HEAD_NOT_IN_USE, // the head's inUse is not 1
};
HeadState CheckHead(const unsigned char* view);

enum WalkEnd {
    WALK_EMPTY,           // firstNode is 0: no record was ever appended
    WALK_DONE,            // every record was visited, the last has link 0
    WALK_HEAD_OUTSIDE,    // firstNode does not leave room for a node
    WALK_HEAD_NOT_IN_USE, // the head's inUse is not 1
    WALK_LINK_OUTSIDE,    // the link of *pFaultNode leads outside
};
typedef void (*NodeVisitor)(const unsigned char* view, uint32_t node, void* context);

// Visits every record node of the chain in order. The walk advances before
// it visits, so the head itself is visited only when its link is 0. It
// stops at the first link that leads outside, after the nodes before it;
// on WALK_LINK_OUTSIDE, *pFaultNode (when given) is the node holding it.
WalkEnd WalkChain(const unsigned char* view, NodeVisitor visit, void* context,
                  uint32_t* pFaultNode);

// Copies a 64-byte name field into `name`, which holds DB_NAME_SIZE bytes,
// stopping at the field's first NUL and never taking more than 63 bytes.
void CopyNameField(char* name, const unsigned char* view, uint32_t field);

// True when the field holds a NUL within its DB_NAME_SIZE bytes.
bool NameFieldTerminated(const unsigned char* view, uint32_t field);
