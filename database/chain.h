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

// How a walk of the chain ended: the one answer every reader of the chain
// (the load, the append, plantdb's survey) takes from it.
enum WalkEnd {
    WALK_EMPTY,           // firstNode is 0: no record was ever appended
    WALK_DONE,            // every node was visited, the last has link 0
    WALK_HEAD_OUTSIDE,    // firstNode does not leave room for a node
    WALK_HEAD_NOT_IN_USE, // the head's inUse is not 1
    WALK_LINK_OUTSIDE,    // the link of *pEndNode leads outside
};
// Null where the walk only needs its end.
typedef void (*NodeVisitor)(const unsigned char* view, uint32_t node, void* context);

// Visits every record node of the chain in order. The walk advances before
// it visits, so the head itself is visited only when its link is 0. It
// stops at the first link that leads outside, after the nodes before it.
// *pEndNode (when given) is where the walk stopped: the last node on
// WALK_DONE, the node holding the bad link on WALK_LINK_OUTSIDE.
WalkEnd WalkChain(const unsigned char* view, NodeVisitor visit, void* context, uint32_t* pEndNode);

// The same walk from `node`, which must fit in the view, whatever the
// header says and whether or not the node is in use: WALK_DONE or
// WALK_LINK_OUTSIDE.
WalkEnd WalkLinks(const unsigned char* view, uint32_t node, NodeVisitor visit, void* context,
                  uint32_t* pEndNode);

// Copies a 64-byte name field into `name`, which holds DB_NAME_SIZE bytes,
// stopping at the field's first NUL and never taking more than 63 bytes.
void CopyNameField(char* name, const unsigned char* view, uint32_t field);

// True when the field holds a NUL within its DB_NAME_SIZE bytes.
bool NameFieldTerminated(const unsigned char* view, uint32_t field);
