// The chain of nodes and the rules that say which records it holds: the
// walk from the header's firstNode, the chain that a header leading to
// none hides at DB_HEADER_SIZE, and the node an unfinished add leaves.
// The load, the append and plantdb's survey all take their answers from
// here, so that what plantdb says of a file is what the program does.
#pragma once

#include <cstdint>

// Every walk's visitor reads the node it is handed through these.
#include "le32.h"
#include "node_bounds.h"

// How a walk of the chain ended.
enum WalkEnd {
    WALK_EMPTY,           // no record: firstNode is 0, or nothing is behind it
    WALK_DONE,            // every node was visited, the last has link 0 or
                          // leads to an unfinished add
    WALK_HEAD_OUTSIDE,    // firstNode does not leave room for a node
    WALK_HEAD_NOT_IN_USE, // the head's inUse is not 1
    WALK_LINK_OUTSIDE,    // the link of *pEndNode leads outside
};
// Null where the walk only needs its end.
typedef void (*NodeVisitor)(const unsigned char* view, uint32_t node, void* context);

// Visits every record node of the chain in order. The walk advances before
// it visits, so the head itself is visited only when its link is 0. It
// stops at the first link that leads outside, after the nodes before it.
// *pEndNode (when given) is where the walk stopped: the last record node
// (or the head) on WALK_DONE, the node holding the bad link on
// WALK_LINK_OUTSIDE.
WalkEnd WalkChain(const unsigned char* view, NodeVisitor visit, void* context, uint32_t* pEndNode);

// The same walk from `node`, which must fit in the view, whatever the
// header says and whether or not the node is in use: WALK_DONE or
// WALK_LINK_OUTSIDE.
WalkEnd WalkLinks(const unsigned char* view, uint32_t node, NodeVisitor visit, void* context,
                  uint32_t* pEndNode);

// The chain at DB_HEADER_SIZE behind a header that leads to none (firstNode
// 0, or a bad magic that the program replaces by such a header). When the
// link at DB_HEADER_SIZE is 0 there is no record, whatever that node's
// inUse says: an add killed between its steps leaves it so. Otherwise the
// links are followed from there as far as they hold, and what they reach
// are the records, in order:
//   WALK_EMPTY         no record (the link is 0, leads outside at once, or
//                      only to an unfinished add); *pEndNode is the head;
//   WALK_DONE          a sound chain, every record visited; *pEndNode is
//                      the last record node;
//   WALK_LINK_OUTSIDE  a damaged chain: the records before the damage were
//                      visited, and *pEndNode holds the bad link.
// The next add follows a sound chain, starts a new one where there is no
// record, and is refused over a damaged one, which is never written over.
WalkEnd WalkChainBehindHeader(const unsigned char* view, NodeVisitor visit, void* context,
                              uint32_t* pEndNode);

// True when every byte of the node is zero: the node of an add whose link
// reached the disk and whose node did not. As the chain's last node it is
// not a record; no walk visits it.
bool NodeIsBlank(const unsigned char* view, uint32_t node);

// After a walk that ended on WALK_DONE at `lastNode`: the unfinished add's
// node its link leads to, or 0 where the link is 0.
uint32_t UnfinishedAddAfter(const unsigned char* view, uint32_t lastNode);
