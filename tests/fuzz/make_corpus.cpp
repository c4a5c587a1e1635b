// Writes the fuzz target's seed corpus: one input per state a database file
// can be in, the damage other programs can leave, and the limits of the
// region. The inputs are a few dozen bytes each (fuzz_input.h), so they are
// made at build time instead of being kept in the repository.
//
//   make_fuzz_corpus DIR

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_input.h"

namespace {

std::string U32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (8 * i));
    return bytes;
}

uint32_t RecordAt(uint32_t k, uint32_t link = DB_NODE_STRIDE)
{
    return DB_HEADER_SIZE + k * link;
}

FuzzLayout Chain(uint16_t records, uint32_t link = 0)
{
    FuzzLayout layout;
    layout.generatedChain = true;
    layout.records = records;
    layout.link = link;
    return layout;
}

FuzzLayout& Append(FuzzLayout& layout, const std::string& common = "Rose",
                   const std::string& scientific = "Rosa canina")
{
    layout.appends.push_back(FuzzAppend{common, scientific});
    return layout;
}

FuzzLayout& Patch(FuzzLayout& layout, uint32_t offset, const std::string& bytes)
{
    layout.patches.push_back(FuzzPatch{offset, bytes});
    return layout;
}

const std::string MAGIC = U32(DB_MAGIC);
const std::string HEADER = MAGIC + U32(DB_HEADER_SIZE) + U32(0);

struct Seed {
    const char* name;
    FuzzLayout layout;
};

std::vector<Seed> Seeds()
{
    std::vector<Seed> seeds;
    auto add = [&](const char* name, const FuzzLayout& layout) {
        seeds.push_back(Seed{name, layout});
    };
    FuzzLayout s;

    // States of the file.
    s = FuzzLayout();
    add("new-file", Append(s));
    s = FuzzLayout();
    Append(Append(Append(s, "Oak", "Quercus robur"), "", ""), "Fern", "Dryopteris");
    add("new-file-three-appends", s);
    s = FuzzLayout();
    add("zero-magic-stale-bytes", Append(Patch(s, 500, "left by someone else")));
    s = FuzzLayout();
    add("initialised-empty", Append(Patch(s, 0, HEADER)));
    s = FuzzLayout();
    s.fileLength = 12;
    add("short-file-header-only", Append(Patch(s, 0, HEADER)));
    s = Chain(3);
    add("three-records", Append(s));
    s = Chain(0);
    add("head-in-use-link-zero", Append(s));
    s = Chain(3);
    s.fileLength = DB_MAP_SIZE + 5000;
    add("longer-file", Append(Patch(s, DB_MAP_SIZE, std::string(300, 'x'))));

    // Headers that do not hold.
    s = Chain(3);
    add("corrupt-magic-sound-chain", Append(Patch(s, 0, "XXXX")));
    s = Chain(3);
    Patch(s, 0, "junk");
    add("corrupt-magic-broken-chain",
        Append(Patch(s, RecordAt(2) + DB_NODE_LINK, U32(0xFFFFFFF0))));
    s = Chain(3);
    add("head-not-in-use", Append(Patch(s, DB_HEADER_SIZE, U32(0))));
    s = Chain(2);
    add("head-outside",
        Append(Patch(s, DB_HEADER_FIRST_NODE, U32(DB_MAP_SIZE - DB_NODE_USED + 1))));
    s = Chain(2);
    add("head-inside-header", Append(Patch(s, DB_HEADER_FIRST_NODE, U32(5))));
    s = Chain(2);
    add("head-wraps", Append(Patch(s, DB_HEADER_FIRST_NODE, U32(0xFFFFFFFF))));
    s = Chain(3);
    add("empty-header-sound-chain", Append(Patch(s, DB_HEADER_FIRST_NODE, U32(0))));
    s = Chain(3);
    Patch(s, DB_HEADER_FIRST_NODE, U32(0));
    add("empty-header-head-not-in-use", Append(Patch(s, DB_HEADER_SIZE, U32(7))));

    // Foreign strides and links at the region's end.
    s = Chain(7351, DB_NODE_USED);
    add("dense-136", Append(s));
    s = Chain(400, 200);
    add("stride-200", Append(s));
    s = Chain(0);
    Patch(s, DB_HEADER_SIZE + DB_NODE_LINK, U32(DB_MAP_SIZE - DB_NODE_USED - DB_HEADER_SIZE));
    Patch(s, DB_MAP_SIZE - DB_NODE_USED, U32(1) + U32(0) + "last");
    add("node-ends-at-region-end", Append(s));
    s = Chain(0);
    Patch(s, DB_HEADER_SIZE + DB_NODE_LINK, U32(DB_MAP_SIZE - DB_NODE_USED - DB_HEADER_SIZE + 1));
    add("node-past-region-end", Append(s));
    // The last node sits where the next would just fit, or just not.
    const uint32_t lastThatFits = DB_MAP_SIZE - DB_NODE_USED - DB_NODE_STRIDE;
    for (uint32_t last : {lastThatFits, lastThatFits + 1}) {
        s = Chain(0);
        Patch(s, DB_HEADER_SIZE + DB_NODE_LINK, U32(last - DB_HEADER_SIZE));
        Patch(s, last, U32(1) + U32(0) + "almost last");
        add(last == lastThatFits ? "append-ends-at-region-end" : "append-past-region-end",
            Append(s));
    }
    s = Chain(3);
    add("link-shorter-than-node", Append(Patch(s, RecordAt(1) + DB_NODE_LINK, U32(135))));
    s = Chain(3);
    add("link-wraps", Append(Patch(s, RecordAt(2) + DB_NODE_LINK, U32(0xFFFFFFFF))));
    s = Chain(7000, DB_NODE_USED);
    add("dense-link-outside-late",
        Append(Patch(s, RecordAt(6999, DB_NODE_USED) + DB_NODE_LINK, U32(40000))));

    // Names.
    s = Chain(2);
    Patch(s, RecordAt(1) + DB_NODE_COMMON_NAME, std::string(64, 'A'));
    Patch(s, RecordAt(1) + DB_NODE_SCIENTIFIC_NAME, std::string(64, 'B'));
    add("unterminated-names", Append(s));
    s = Chain(0);
    Patch(s, DB_HEADER_SIZE + DB_NODE_COMMON_NAME, std::string(128, 'H'));
    add("unterminated-head-names", Append(s));
    s = Chain(1);
    add("long-names", Append(s, std::string(99, 'c'), std::string(255, 's')));
    s = Chain(1);
    add("high-bytes-in-names", Append(s, "\xc9rable", "Acer \xe9\xff"));

    // Capacity.
    s = Chain(59);
    add("fifty-nine-records", Append(Append(s, "Sixtieth", "Last fits")));
    s = Chain(60);
    add("full-database", Append(s));
    return seeds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        perror(dir.c_str());
        return 1;
    }
    for (const Seed& seed : Seeds()) {
        const std::vector<unsigned char> bytes = EncodeFuzzInput(seed.layout);
        const std::string path = dir + "/" + seed.name;
        FILE* file = fopen(path.c_str(), "wb");
        if (!file || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            fclose(file) != 0) {
            perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
