// The append's writes as the tests know them, step by step, from the
// layout alone: the unit test of the append's steps and the fuzzer's
// reference both predict the bytes an append leaves through this, so that
// the model is stated once and never borrowed from the store.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "db_image.h"

namespace image {

// One append that writes: the new node STRIDE behind `last`.
struct AppendWrites {
    int steps = 0;     // 4 where the header said empty (firstNode is set last), else 3
    uint64_t last = 0; // the node the new one is linked behind
    uint64_t node = 0; // the new node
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

// Writes the bytes of `step` (from 1): the new node whole, the last node's
// inUse, its link, firstNode.
inline void ApplyAppendStep(Bytes& b, const AppendWrites& append, int step)
{
    switch (step) {
    case 1:
        PutStoredName(b, append.node + SCIENTIFIC_NAME, append.scientificName);
        PutStoredName(b, append.node + COMMON_NAME, append.commonName);
        Put32(b, append.node + IN_USE, 1);
        Put32(b, append.node + LINK, 0);
        break;
    case 2:
        Put32(b, append.last + IN_USE, 1);
        break;
    case 3:
        Put32(b, append.last + LINK, STRIDE);
        break;
    case 4:
        Put32(b, FIRST_NODE, HEAD);
        break;
    }
}

// `before` as the first `steps` steps of `append` leave it.
inline Bytes AfterAppendSteps(Bytes before, const AppendWrites& append, int steps)
{
    for (int step = 1; step <= steps; ++step)
        ApplyAppendStep(before, append, step);
    return before;
}

} // namespace image
