// The tests' one catalogue of damaged databases: each kind of damage a
// file can carry, named once and applied to a file db_image.h built, so
// that the store's, plantdb's and salvage's tests meet the same bytes.
// Each takes the file and returns it with that damage, so that damages
// combine: FirstNodeZero(LinkOf(MakeDatabase(r), 5, 135)).
#pragma once

#include <cstdint>
#include <string>

#include "db_image.h"

namespace image {

// The first four bytes neither zero nor the magic.
inline Bytes BadMagic(Bytes b, const std::string& magic = "ABCD")
{
    PutText(b, MAGIC_FIELD, magic.substr(0, 4));
    return b;
}

// firstNode 0 over whatever the file holds: the header the program writes
// over a bad magic, with the old chain still lying behind it.
inline Bytes FirstNodeZero(Bytes b)
{
    Put32(b, FIRST_NODE, 0);
    return b;
}

// firstNode set to `firstNode`: past the end, inside the header, anywhere.
inline Bytes FirstNodeAt(Bytes b, uint32_t firstNode)
{
    Put32(b, FIRST_NODE, firstNode);
    return b;
}

// The head node of the program's layout with inUse other than 1.
inline Bytes HeadInUse(Bytes b, uint32_t inUse)
{
    Put32(b, HEAD + IN_USE, inUse);
    return b;
}

// Record `k` (from 1) of the program's layout with its link set to `link`.
inline Bytes LinkOf(Bytes b, size_t k, uint32_t link)
{
    Put32(b, RecordAt(k) + LINK, link);
    return b;
}

// A name field of record `k` (from 1; COMMON_NAME or SCIENTIFIC_NAME)
// filled to its last byte, with no NUL.
inline Bytes NameWithoutNul(Bytes b, size_t k, uint32_t field, char fill)
{
    PutText(b, RecordAt(k) + field, std::string(NAME_SIZE, fill));
    return b;
}

// What a power cut leaves of an add whose link reached the disk and whose
// node did not: the last record's link leads to a node of zeros.
inline Bytes UnfinishedAdd(Bytes b, size_t records)
{
    Put32(b, records == 0 ? HEAD + LINK : RecordAt(records) + LINK, STRIDE);
    if (records == 0) {
        Put32(b, FIRST_NODE, HEAD);
        Put32(b, HEAD + IN_USE, 1);
    }
    return b;
}

// A header and a head node alone: firstNode, and that node's inUse and
// link (where the node's fields lie inside the file).
inline Bytes HeadOnly(uint32_t firstNode, uint32_t inUse, uint32_t link)
{
    Bytes b(MAP_SIZE);
    PutHeader(b, firstNode);
    if (firstNode + uint64_t(LINK) + 4 <= b.size()) {
        Put32(b, firstNode + IN_USE, inUse);
        Put32(b, firstNode + LINK, link);
    }
    return b;
}

// Five records whose chain breaks after the fifth (its link, 135, overlaps
// its node), as recovery meets them: behind a rewritten header, behind a
// bad magic, and a sound chain behind a head whose inUse is 0.
inline Bytes BrokenChainBehindRewrittenHeader()
{
    return FirstNodeZero(LinkOf(MakeDatabase(NumberedRecords(6)), 5, NODE_USED - 1));
}

inline Bytes BrokenChainBehindBadMagic()
{
    return BadMagic(LinkOf(MakeDatabase(NumberedRecords(6)), 5, NODE_USED - 1));
}

inline Bytes SoundChainBehindHeadNotInUse()
{
    return HeadInUse(MakeDatabase(NumberedRecords(5)), 0);
}

} // namespace image
