// Where a node may lie: no offset taken from the file is touched before it
// is known to leave room for a whole node inside the view.
#pragma once

#include <cstdint>

#include "database.h"

// True when a whole node starting at `offset` lies after the header and
// inside the mapped bytes. Computed in 64 bits so that no sum wraps.
inline bool NodeFitsInView(uint64_t offset)
{
    return offset >= DB_HEADER_SIZE && offset + DB_NODE_USED <= DB_MAP_SIZE;
}
