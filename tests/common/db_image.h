// The file format, as the tests know it: builds and reads database images
// byte by byte, independently of the store, so that a test states the
// layout instead of repeating the program's code. Every C++ test, the
// Windows driver of the end-to-end tests included, describes files through
// this header alone.
//
// The numbers are written out here and checked against the program's
// constants: a change to the program's layout breaks the tests' build
// instead of quietly agreeing with itself.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "database.h"

namespace image {

constexpr uint32_t MAP_SIZE = 1000000;
constexpr uint32_t MAGIC = 0x4B657374; // the bytes "tseK"
constexpr uint32_t HEADER_SIZE = 77;
constexpr uint32_t MAGIC_FIELD = 0;       // offset of the magic in the header
constexpr uint32_t HEADER_SIZE_FIELD = 4; // offset of the header's own size
constexpr uint32_t FIRST_NODE = 8;        // offset of firstNode in the header
constexpr uint32_t ID_TEXT = 12;          // offset of the identification text
constexpr uint32_t ID_TEXT_SIZE = 65;     // its bytes, up to the header's end
constexpr uint32_t HEAD = 77;             // where the program puts the head node
constexpr uint32_t STRIDE = 16528;        // distance the program leaves between nodes
constexpr uint32_t NODE_USED = 136;       // bytes of a node that carry data
constexpr uint32_t IN_USE = 0;            // offsets within a node
constexpr uint32_t LINK = 4;
constexpr uint32_t COMMON_NAME = 8;
constexpr uint32_t SCIENTIFIC_NAME = 72;
constexpr uint32_t NAME_SIZE = 64;
constexpr uint32_t CAPACITY = 60;         // records of a program-made file
constexpr uint32_t DENSE_CAPACITY = 7351; // records when nodes are NODE_USED apart

static_assert(MAP_SIZE == DB_MAP_SIZE, "mapped size");
static_assert(MAGIC == DB_MAGIC, "magic");
static_assert(HEADER_SIZE == DB_HEADER_SIZE, "header size");
static_assert(MAGIC_FIELD == DB_HEADER_MAGIC && HEADER_SIZE_FIELD == DB_HEADER_HEADER_SIZE,
              "magic and header size offsets");
static_assert(FIRST_NODE == DB_HEADER_FIRST_NODE, "firstNode offset");
static_assert(ID_TEXT == DB_HEADER_ID_TEXT, "identification text offset");
static_assert(ID_TEXT_SIZE == DB_ID_TEXT_SIZE && ID_TEXT + ID_TEXT_SIZE == HEADER_SIZE,
              "identification text size");
static_assert(STRIDE == DB_NODE_STRIDE, "stride");
static_assert(NODE_USED == DB_NODE_USED, "node size");
static_assert(IN_USE == DB_NODE_IN_USE && LINK == DB_NODE_LINK, "node fields");
static_assert(COMMON_NAME == DB_NODE_COMMON_NAME && SCIENTIFIC_NAME == DB_NODE_SCIENTIFIC_NAME,
              "name fields");
static_assert(NAME_SIZE == DB_NAME_SIZE, "name field size");
static_assert(CAPACITY == DB_CAPACITY, "capacity");
static_assert(HEAD + uint64_t(STRIDE) * CAPACITY + NODE_USED <= MAP_SIZE &&
                  HEAD + uint64_t(STRIDE) * (CAPACITY + 1) + NODE_USED > MAP_SIZE,
              "capacity follows from the layout");
static_assert(HEAD + uint64_t(NODE_USED) * (DENSE_CAPACITY + 1) <= MAP_SIZE &&
                  HEAD + uint64_t(NODE_USED) * (DENSE_CAPACITY + 2) > MAP_SIZE,
              "dense capacity follows from the layout");

using Bytes = std::vector<unsigned char>;
using Record = std::pair<std::string, std::string>;
using Records = std::vector<Record>;

// Little-endian access at any offset; out-of-range offsets throw, so that a
// test with a wrong offset fails instead of writing elsewhere.
inline void Put32(Bytes& b, uint64_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = (unsigned char)(v >> (8 * i));
}

inline uint32_t Get32(const Bytes& b, uint64_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(b.at(at + i)) << (8 * i);
    return v;
}

inline void PutText(Bytes& b, uint64_t at, const std::string& s)
{
    for (size_t i = 0; i < s.size(); ++i)
        b.at(at + i) = (unsigned char)s[i];
}

// The text of a name field up to its first NUL, at most NAME_SIZE - 1 bytes.
inline std::string GetName(const Bytes& b, uint64_t field)
{
    // Bounded once rather than byte by byte: the fuzzer's reference reads
    // thousands of names an input. A name that runs off the bytes before
    // its NUL or its 63rd byte throws, as any access past them does.
    (void)b.at(field);
    const uint64_t longest = field + NAME_SIZE - 1;
    const uint64_t limit = longest < b.size() ? longest : b.size();
    uint64_t end = field;
    while (end < limit && b[end] != 0)
        ++end;
    if (end == b.size() && end < longest)
        (void)b.at(end);
    return std::string(b.begin() + int64_t(field), b.begin() + int64_t(end));
}

// A header as the program writes it, with `firstNode`. The identification
// text is left out: the program's own is not the tests' business.
inline void PutHeader(Bytes& b, uint32_t firstNode)
{
    Put32(b, MAGIC_FIELD, MAGIC);
    Put32(b, HEADER_SIZE_FIELD, HEADER_SIZE);
    Put32(b, FIRST_NODE, firstNode);
}

inline void PutNode(Bytes& b, uint64_t at, uint32_t inUse, uint32_t link, const std::string& common,
                    const std::string& scientific)
{
    Put32(b, at + IN_USE, inUse);
    Put32(b, at + LINK, link);
    PutText(b, at + COMMON_NAME, common);
    PutText(b, at + SCIENTIFIC_NAME, scientific);
}

// Where record k (from 1) lies in a chain with head `head` and `stride`.
inline uint64_t RecordAt(uint64_t k, uint32_t head = HEAD, uint32_t stride = STRIDE)
{
    return head + uint64_t(stride) * k;
}

// A database of `records` with its head at `head`, nodes `stride` apart.
// With the defaults, the layout the program itself writes.
inline Bytes MakeDatabase(const Records& records, uint32_t head = HEAD, uint32_t stride = STRIDE)
{
    Bytes b(MAP_SIZE);
    PutHeader(b, records.empty() ? 0 : head);
    if (records.empty())
        return b;
    PutNode(b, head, 1, stride, "", "");
    for (size_t k = 1; k <= records.size(); ++k)
        PutNode(b, RecordAt(k, head, stride), 1, k == records.size() ? 0 : stride,
                records[k - 1].first, records[k - 1].second);
    return b;
}

// `records` with the head at 77, the first `packed` of them NODE_USED
// apart after it and the rest STRIDE apart after those: a file the program
// has made room in once (60 packed) and then filled the rest of its way.
inline Bytes MakePackedThenSpread(const Records& records, size_t packed)
{
    Bytes b(MAP_SIZE);
    PutHeader(b, records.empty() ? 0 : HEAD);
    if (records.empty())
        return b;
    uint64_t node = HEAD;
    PutNode(b, HEAD, 1, 0, "", "");
    for (size_t k = 1; k <= records.size(); ++k) {
        const uint32_t link = k <= packed ? NODE_USED : STRIDE;
        Put32(b, node + LINK, link);
        node += link;
        PutNode(b, node, 1, 0, records[k - 1].first, records[k - 1].second);
    }
    return b;
}

// A sound file another writer could have made: the head at an odd offset
// past the header, nodes at uneven distances, the last one near the end,
// and an inUse other than 1 in a record, which no reader may look at. It
// holds ("Near", "N") and ("Far", "F").
inline Bytes ForeignLayoutDatabase()
{
    Bytes b(MAP_SIZE);
    PutHeader(b, 1001);
    PutNode(b, 1001, 1, NODE_USED, "", "");
    PutNode(b, 1137, 7, 998000, "Near", "N");
    PutNode(b, 999137, 0, 0, "Far", "F");
    return b;
}

// `count` records named "C<k>" / "S<k>", k from 1.
inline Records NumberedRecords(size_t count)
{
    Records r;
    for (size_t k = 1; k <= count; ++k)
        r.emplace_back("C" + std::to_string(k), "S" + std::to_string(k));
    return r;
}

// The first offset at which two images differ, or -1 when they are equal; an
// image that is shorter differs where it ends.
inline int64_t FirstDifference(const Bytes& a, const Bytes& b)
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i)
        if (a[i] != b[i])
            return int64_t(i);
    return a.size() == b.size() ? -1 : int64_t(common);
}

} // namespace image
