// The append's writes as the tests know them, step by step, from the
// layout alone: the unit tests of the append and the fuzzer's reference
// predict the bytes an append leaves through this, so that the model is
// stated once and never borrowed from the store.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "db_image.h"

namespace image {

// The steps as the store's step hook numbers them.
enum ModelStep {
    STEP_NODE_FILLED = 1,    // the new node whole
    STEP_LAST_IN_USE = 2,    // the last node's inUse
    STEP_LINKED = 3,         // the last node's link to the new one
    STEP_HEADER_SET = 4,     // firstNode (and the head's inUse behind an empty header)
    STEP_UNFINISHED_CUT = 5, // the last node's link to a blank node, 0
    STEP_ROOM_COPIED = 6,    // the nodes to move, copied behind the packed front
    STEP_ROOM_PUBLISHED = 7, // the front's last node links to the copies
};

// One append that writes.
struct AppendWrites {
    std::vector<int> steps;      // in the order the append takes them
    uint64_t last = 0;           // the node the new one is linked behind, once room is made
    uint64_t node = 0;           // the new node
    bool headInUse = false;      // STEP_HEADER_SET also sets the head's inUse
    uint64_t front = 0;          // room: the packed front's last node
    std::vector<uint64_t> moved; // room: the nodes copied, in chain order
    std::string commonName;
    std::string scientificName;
};

// What a name field holds once a name is stored in it: the name up to its
// first NUL, at most NAME_SIZE - 1 bytes, then a NUL; the rest of the field
// keeps its bytes.
inline void PutStoredName(Bytes& b, uint64_t field, const std::string& name)
{
    const std::string stored =
        name.substr(0, std::min<size_t>(strlen(name.c_str()), NAME_SIZE - 1));
    PutText(b, field, stored);
    b.at(field + stored.size()) = 0;
}

// The bytes of the copy of moved node `i`, whose link leads to the next copy.
inline uint64_t CopyAt(const AppendWrites& append, size_t i)
{
    return append.front + NODE_USED * (i + 1);
}

// Writes the bytes of `step`.
inline void ApplyAppendStep(Bytes& b, const AppendWrites& append, int step)
{
    switch (step) {
    case STEP_NODE_FILLED:
        PutStoredName(b, append.node + SCIENTIFIC_NAME, append.scientificName);
        PutStoredName(b, append.node + COMMON_NAME, append.commonName);
        Put32(b, append.node + IN_USE, 1);
        Put32(b, append.node + LINK, 0);
        break;
    case STEP_LAST_IN_USE:
        Put32(b, append.last + IN_USE, 1);
        break;
    case STEP_LINKED:
        Put32(b, append.last + LINK, uint32_t(append.node - append.last));
        break;
    case STEP_HEADER_SET:
        if (append.headInUse)
            Put32(b, HEAD + IN_USE, 1);
        Put32(b, FIRST_NODE, HEAD);
        break;
    case STEP_UNFINISHED_CUT:
        Put32(b, append.last + LINK, 0);
        break;
    case STEP_ROOM_COPIED:
        for (size_t i = 0; i < append.moved.size(); ++i) {
            const uint64_t to = CopyAt(append, i);
            std::copy_n(b.begin() + int64_t(append.moved[i]), NODE_USED, b.begin() + int64_t(to));
            Put32(b, to + LINK, i + 1 < append.moved.size() ? NODE_USED : 0);
        }
        break;
    case STEP_ROOM_PUBLISHED:
        Put32(b, append.front + LINK, NODE_USED);
        break;
    }
}

// `before` as the first `count` steps of `append` leave it.
inline Bytes AfterAppendSteps(Bytes before, const AppendWrites& append, size_t count)
{
    for (size_t i = 0; i < count && i < append.steps.size(); ++i)
        ApplyAppendStep(before, append, append.steps[i]);
    return before;
}

} // namespace image
