// Builds and inspects database images byte by byte, independently of the
// store, so that tests state the layout rather than repeat the code.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "database.h"

using Bytes = std::vector<unsigned char>;
using Record = std::pair<std::string, std::string>;
using Records = std::vector<Record>;

inline void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = (unsigned char)(v >> (8 * i));
}

inline uint32_t Get32(const Bytes& b, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(b.at(at + i)) << (8 * i);
    return v;
}

inline void PutText(Bytes& b, size_t at, const std::string& s)
{
    for (size_t i = 0; i < s.size(); ++i)
        b.at(at + i) = (unsigned char)s[i];
}

// A header as the store writes it, with `firstNode`.
inline void PutHeader(Bytes& b, uint32_t firstNode)
{
    Put32(b, 0, DB_MAGIC);
    Put32(b, 4, 77);
    Put32(b, 8, firstNode);
}

inline void PutNode(Bytes& b, size_t at, uint32_t inUse, uint32_t link, const std::string& common,
                    const std::string& scientific)
{
    Put32(b, at, inUse);
    Put32(b, at + 4, link);
    PutText(b, at + 8, common);
    PutText(b, at + 72, scientific);
}

// A database of `records` laid out with the program's stride.
inline Bytes MakeDatabase(const Records& records)
{
    Bytes b(DB_MAP_SIZE);
    PutHeader(b, records.empty() ? 0 : 77);
    if (records.empty())
        return b;
    PutNode(b, 77, 1, 16528, "", "");
    for (size_t k = 1; k <= records.size(); ++k)
        PutNode(b, 77 + 16528 * k, 1, k == records.size() ? 0 : 16528, records[k - 1].first,
                records[k - 1].second);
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
