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

using namespace image;

namespace {

// Little-endian, as the file's integers are read: the cast keeps the low byte of each shift, so
// 135 becomes 87 00 00 00 in hex.
std::string U32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (8 * i));
    return bytes;
}

// A link or head of 0 is encoded as it stands and replaced with STRIDE or HEAD when the input is
// decoded.
FuzzLayout Chain(uint16_t records, uint32_t link = 0, uint32_t head = 0)
{
    FuzzLayout layout;
    layout.generatedChain = true;
    layout.records = records;
    layout.link = link;
    layout.head = head;
    return layout;
}

// Changes the layout it is given and returns it, so calls can be nested. The innermost runs first,
// which makes its record the first to be appended.
FuzzLayout& Append(FuzzLayout& layout, const std::string& common = "Rose",
                   const std::string& scientific = "Rosa canina")
{
    layout.appends.push_back(FuzzAppend{common, scientific});
    return layout;
}

// Leaves the anchor at its default, the file's start, where the field plays no part.
FuzzLayout& Patch(FuzzLayout& layout, uint32_t offset, const std::string& bytes)
{
    FuzzPatch patch;
    patch.offset = offset;
    patch.bytes = bytes;
    layout.patches.push_back(patch);
    return layout;
}

// A patch at a field of node k of the chain (0: the head), of its last node
// or of the node an append behind it would write.
FuzzLayout& PatchAt(FuzzLayout& layout, FuzzAnchor anchor, uint16_t node, FuzzField field,
                    const std::string& bytes, int offset = 0)
{
    FuzzPatch patch;
    patch.anchor = anchor;
    patch.node = node;
    patch.field = field;
    patch.offset = offset;
    patch.bytes = bytes;
    layout.patches.push_back(patch);
    return layout;
}

FuzzLayout& PatchNode(FuzzLayout& layout, uint16_t node, FuzzField field, const std::string& bytes)
{
    return PatchAt(layout, ANCHOR_NODE, node, field, bytes);
}

// Twelve bytes, just what the header-only seed's file length of 12 holds.
const std::string HEADER = U32(MAGIC) + U32(HEADER_SIZE) + U32(0);

struct Seed {
    const char* name;
    FuzzLayout layout;
};

std::vector<Seed> Seeds()
{
    std::vector<Seed> seeds;
    // Stores a copy of the layout, which is what lets s be reused. Each seed must assign s afresh
    // first, or it would inherit the patches and appends of the one before.
    auto add = [&](const char* name, const FuzzLayout& layout) {
        seeds.push_back(Seed{name, layout});
    };
    FuzzLayout s;

    // States of the file.
    s = FuzzLayout();
    add("new-file", Append(s));
    s = FuzzLayout();
    // Three appends are the most EncodeFuzzInput accepts. They run as Oak, the empty names, then
    // Fern.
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
    // 5000 stays below the 8192 bytes allowed past MAP_SIZE, so the modulo in the decoder leaves
    // this length alone.
    s.fileLength = MAP_SIZE + 5000;
    add("longer-file", Append(Patch(s, MAP_SIZE, std::string(300, 'x'))));

    // Headers that do not hold.
    s = Chain(3);
    // Patches are applied after the generated header is written, so these four bytes replace its
    // magic while the chain stays whole.
    add("corrupt-magic-sound-chain", Append(Patch(s, 0, "XXXX")));
    s = Chain(3);
    Patch(s, 0, "junk");
    add("corrupt-magic-broken-chain", Append(PatchNode(s, 2, FIELD_LINK, U32(0xFFFFFFF0))));
    s = Chain(3);
    add("head-not-in-use", Append(PatchNode(s, 0, FIELD_IN_USE, U32(0))));
    s = Chain(2);
    // One byte past the last position at which a whole node still fits.
    add("head-outside", Append(Patch(s, FIRST_NODE, U32(MAP_SIZE - NODE_USED + 1))));
    s = Chain(2);
    add("head-inside-header", Append(Patch(s, FIRST_NODE, U32(5))));
    s = Chain(2);
    // Adding a node's size to this in 32 bits wraps round to a small number, so a bounds check
    // that adds first would accept it.
    add("head-wraps", Append(Patch(s, FIRST_NODE, U32(0xFFFFFFFF))));
    s = Chain(3);
    add("empty-header-sound-chain", Append(Patch(s, FIRST_NODE, U32(0))));
    s = Chain(3);
    Patch(s, FIRST_NODE, U32(0));
    add("empty-header-head-not-in-use", Append(PatchNode(s, 0, FIELD_IN_USE, U32(7))));

    // Foreign strides and links at the region's end.
    s = Chain(7351, NODE_USED);
    add("dense-136", Append(s));
    s = Chain(400, 200);
    add("stride-200", Append(s));
    s = Chain(0);
    // A link counts from the node that holds it, so the head's own position is subtracted from the
    // target. The node then starts at MAP_SIZE - NODE_USED and its last byte is the region's last.
    PatchNode(s, 0, FIELD_LINK, U32(MAP_SIZE - NODE_USED - HEADER_SIZE));
    // A node written by hand: in use, link 0, then the start of its common name.
    Patch(s, MAP_SIZE - NODE_USED, U32(1) + U32(0) + "last");
    add("node-ends-at-region-end", Append(s));
    s = Chain(0);
    PatchNode(s, 0, FIELD_LINK, U32(MAP_SIZE - NODE_USED - HEADER_SIZE + 1));
    add("node-past-region-end", Append(s));
    // The last node sits where the next would just fit, or just not.
    const uint32_t lastThatFits = MAP_SIZE - NODE_USED - STRIDE;
    for (uint32_t last : {lastThatFits, lastThatFits + 1}) {
        s = Chain(0);
        PatchNode(s, 0, FIELD_LINK, U32(last - HEADER_SIZE));
        Patch(s, last, U32(1) + U32(0) + "almost last");
        add(last == lastThatFits ? "append-ends-at-region-end" : "append-past-region-end",
            Append(s));
    }
    s = Chain(3);
    // One byte less than a node's 136, so the next node would begin on this one's last byte.
    add("link-shorter-than-node", Append(PatchNode(s, 1, FIELD_LINK, U32(135))));
    s = Chain(3);
    // Added in 32 bits, this link would lead one byte backwards instead of forwards.
    add("link-wraps", Append(PatchNode(s, 2, FIELD_LINK, U32(0xFFFFFFFF))));
    s = Chain(7000, NODE_USED);
    add("dense-link-outside-late", Append(PatchNode(s, 6999, FIELD_LINK, U32(40000))));

    // Room made in place, and what it must not touch.
    s = Chain(60);
    add("full-makes-room", Append(Append(s), "Ash", "Fraxinus"));
    s = Chain(60);
    add("full-damaged-tail", Append(PatchNode(s, 40, FIELD_LINK, U32(MAP_SIZE))));
    // Record 4998 ends at 77 + 999,600 + 136 = 999,813; another 200 bytes on, a node would end at
    // 1,000,013, just outside.
    s = Chain(4998, 200);
    add("full-stride-200", Append(s));
    // One record fewer than the 7351 that fit at this spacing.
    s = Chain(7350, NODE_USED);
    add("dense-one-short", Append(Append(s), "Ash", "Fraxinus"));
    // The link of an add reached the disk, its node did not.
    s = Chain(2);
    // Node 2 is the last one generated, so its link leads to a place where no node was written.
    add("link-to-blank-node", Append(PatchNode(s, 2, FIELD_LINK, U32(STRIDE))));
    s = Chain(0);
    Patch(s, FIRST_NODE, U32(0));
    add("empty-header-head-links-to-blank", Append(PatchNode(s, 0, FIELD_LINK, U32(STRIDE))));

    // Names.
    s = Chain(2);
    PatchNode(s, 1, FIELD_COMMON_NAME, std::string(64, 'A'));
    PatchNode(s, 1, FIELD_SCIENTIFIC_NAME, std::string(64, 'B'));
    add("unterminated-names", Append(s));
    s = Chain(2);
    // With its NUL the name takes 64 bytes, one character short of the unterminated case above.
    PatchNode(s, 1, FIELD_COMMON_NAME, std::string(63, 'A') + '\0');
    PatchNode(s, 2, FIELD_SCIENTIFIC_NAME, std::string(63, 'B') + '\0');
    add("names-of-63-bytes", Append(s));
    s = Chain(0);
    PatchNode(s, 0, FIELD_COMMON_NAME, std::string(128, 'H'));
    add("unterminated-head-names", Append(s));
    s = Chain(1);
    // 255 bytes is the longest name the one-byte length can carry.
    add("long-names", Append(s, std::string(99, 'c'), std::string(255, 's')));
    s = Chain(1);
    add("high-bytes-in-names", Append(s, "\xc9rable", "Acer \xe9\xff"));

    // Chains another program wrote: the head anywhere, any stride.
    s = Chain(3, 200, 300);
    add("head-elsewhere-stride-200", Append(s));
    s = Chain(100, NODE_USED, 5000);
    add("head-elsewhere-dense", Append(Append(s, "Oak", "Quercus"), "Ash", "Fraxinus"));
    s = Chain(2, 0, 78);
    add("head-at-78", Append(s));
    s = Chain(2, 0, 40);
    add("head-inside-header-generated", Append(s));
    s = Chain(2, 1000, 300);
    // The node number 0 is a filler: it is encoded for ANCHOR_NODE alone.
    add("head-elsewhere-last-not-in-use",
        Append(PatchAt(s, ANCHOR_LAST_NODE, 0, FIELD_IN_USE, U32(0))));
    s = Chain(2);
    // Puts old text where the append will write, longer than the names that then land on it.
    PatchAt(s, ANCHOR_APPEND_TARGET, 0, FIELD_COMMON_NAME, std::string(128, 'g'));
    add("append-over-old-bytes", Append(s, "Fig", "Ficus"));
    s = Chain(2, 0, 300);
    add("head-elsewhere-empty-header", Append(Patch(s, FIRST_NODE, U32(0))));

    // Capacity.
    s = Chain(59);
    // The inner call comes first, so Sixtieth is record 60 and the default Rose is asked for as
    // the 61st.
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
    // An existing directory is accepted, so the program can be run again; its parent must already
    // exist, as mkdir creates one level.
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        perror(dir.c_str());
        return 1;
    }
    for (const Seed& seed : Seeds()) {
        const std::vector<unsigned char> bytes = EncodeFuzzInput(seed.layout);
        // The seed's name is its file name, so names must be unique: a repeated one would
        // overwrite the earlier seed.
        const std::string path = dir + "/" + seed.name;
        FILE* file = fopen(path.c_str(), "wb");
        // The result of fclose counts too, because buffered bytes may not be written until then
        // and a full disk can first show there.
        if (!file || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            fclose(file) != 0) {
            perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
