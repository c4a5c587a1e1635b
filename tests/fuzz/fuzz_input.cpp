// Decodes a fuzz input into the database file it describes.
#include "fuzz_input.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

using namespace image;

namespace {

// A cursor over the input that never fails: pos_ moves only over bytes that exist, so it stays at
// or below size_, and numbers read past the end come out as zeros.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool AtEnd() const
    {
        return pos_ >= size_;
    }

    uint8_t Byte()
    {
        return pos_ < size_ ? data_[pos_++] : 0;
    }

    uint32_t U16()
    {
        // The low byte is read in a statement of its own because C++ does not fix the order in
        // which the operands of | are evaluated. Bytes 34 12 give 0x1234.
        const uint32_t low = Byte();
        return low | uint32_t(Byte()) << 8;
    }

    uint32_t U32()
    {
        const uint32_t low = U16();
        return low | U16() << 16;
    }

    std::string Bytes(size_t count)
    {
        // Unlike Byte, this does not pad: a length of 200 with 5 bytes left yields those 5.
        const size_t available = std::min(count, size_ - std::min(pos_, size_));
        std::string bytes(reinterpret_cast<const char*>(data_ + pos_), available);
        pos_ += available;
        return bytes;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// "prefix" and k in decimal, with its NUL, as snprintf would write it but
// without its cost, which on a dense chain outweighs the store's whole run.
void PutNumbered(Bytes& file, uint64_t at, const char* prefix, uint32_t k)
{
    // Ten digits hold the largest uint32_t, 4294967295. They are collected lowest first and copied
    // out in reverse.
    char digits[10];
    int count = 0;
    do {
        digits[count++] = char('0' + k % 10);
        k /= 10;
    } while (k != 0);
    const size_t length = strlen(prefix);
    file.at(at + length + count) = 0; // the furthest byte, so that all of them fit
    memcpy(&file[at], prefix, length);
    for (int i = 0; i < count; ++i)
        file[at + length + i] = (unsigned char)digits[count - 1 - i];
}

uint64_t NodeEnd(uint64_t node)
{
    return node + NODE_USED;
}

// Where the chain's nodes lie, generated or not.
struct ChainPlace {
    uint64_t head;
    uint32_t link;
    uint32_t records; // as the input says
    uint32_t fitting; // records that fit in the mapped bytes
};

// Counts the nodes behind the head that end within the mapped bytes; the head itself is not
// checked here. The product is taken in 64 bits because a link may be close to 2^32.
ChainPlace PlaceChain(uint32_t head, uint32_t link, uint32_t records)
{
    ChainPlace place = {head, link, records, 0};
    while (place.fitting < records &&
           NodeEnd(head + uint64_t(link) * (place.fitting + 1)) <= MAP_SIZE)
        ++place.fitting;
    return place;
}

uint64_t NodeAt(const ChainPlace& place, uint64_t k)
{
    return place.head + uint64_t(place.link) * k;
}

void GenerateChain(Bytes& file, const ChainPlace& place)
{
    // The test is against the file limit, not MAP_SIZE, so a head beyond the mapped bytes is still
    // written, with no records behind it. A head that does not fit even there leaves just the
    // header.
    if (NodeEnd(place.head) <= FUZZ_FILE_LIMIT) {
        const uint64_t end = NodeEnd(NodeAt(place, place.fitting));
        if (file.size() < end)
            file.resize(end, 0);
        for (uint32_t k = 0; k <= place.fitting; ++k) {
            const uint64_t node = NodeAt(place, k);
            Put32(file, node + IN_USE, 1);
            // The chain is ended at the last node that fits, not at the count the input asked for,
            // so a chain cut short still ends with link 0.
            Put32(file, node + LINK, k == place.fitting ? 0 : place.link);
            if (k == 0)
                continue;
            PutNumbered(file, node + COMMON_NAME, "common ", k);
            PutNumbered(file, node + SCIENTIFIC_NAME, "scientific ", k);
        }
    }
    // Needed when the head was not written and the input gave a length shorter than the header.
    if (file.size() < HEADER_SIZE)
        file.resize(HEADER_SIZE, 0);
    PutHeader(file, uint32_t(place.head));
    // The length of 22 takes in the literal's terminating NUL after its 21 characters.
    PutText(file, ID_TEXT, std::string("generated for fuzzing", 22));
}

uint32_t FieldOffset(FuzzField field)
{
    // The order must follow FuzzField, whose values index this table.
    static const uint32_t offsets[] = {IN_USE, LINK, COMMON_NAME, SCIENTIFIC_NAME};
    return offsets[field & 3];
}

// Where a patch starts; negative when before the file's start.
int64_t PatchStart(const ChainPlace& place, const FuzzPatch& patch)
{
    if (patch.anchor == ANCHOR_FILE_START)
        return patch.offset;
    uint64_t node = 0;
    switch (patch.anchor) {
    case ANCHOR_NODE:
        // Reduced by the records asked for plus one for the head: with 3 records, node 7 becomes
        // node 3. The node may lie beyond those that fit; DecodeFuzzInput then drops the patch if
        // it starts past the limit.
        node = NodeAt(place, patch.node % (uint64_t(place.records) + 1));
        break;
    case ANCHOR_LAST_NODE:
        node = NodeAt(place, place.fitting);
        break;
    default:
        // An append's place is STRIDE behind the last node, whatever link the chain itself uses.
        node = NodeAt(place, place.fitting) + STRIDE;
        break;
    }
    // The sum is made signed before the offset is added, so that a patch reaching back before the
    // file shows up as a negative start.
    return int64_t(node + FieldOffset(patch.field)) + patch.offset;
}

void Emit16(std::vector<unsigned char>& out, uint32_t value)
{
    out.push_back((unsigned char)value);
    out.push_back((unsigned char)(value >> 8));
}

void Emit32(std::vector<unsigned char>& out, uint32_t value)
{
    Emit16(out, value & 0xFFFF);
    Emit16(out, value >> 16);
}

// The length goes out in one byte, so a longer text is refused instead of being cut to its size
// modulo 256.
void EmitShortText(std::vector<unsigned char>& out, const std::string& text)
{
    if (text.size() > 255)
        throw std::length_error("a name in a fuzz input holds at most 255 bytes");
    out.push_back((unsigned char)text.size());
    out.insert(out.end(), text.begin(), text.end());
}

void EmitPatchPiece(std::vector<unsigned char>& out, const FuzzPatch& patch, int64_t offset,
                    const std::string& bytes)
{
    // The anchor takes bits 0-1 and the field bits 2-3: ANCHOR_NODE with FIELD_LINK gives 1 | 1 <<
    // 2, which is 5.
    out.push_back((unsigned char)(patch.anchor | patch.field << 2));
    if (patch.anchor == ANCHOR_FILE_START) {
        Emit32(out, uint32_t(offset));
    } else {
        if (offset < -128 || offset > 127)
            throw std::range_error("a patch at a node lies within 128 bytes of its field");
        if (patch.anchor == ANCHOR_NODE)
            Emit16(out, patch.node);
        out.push_back((unsigned char)(int8_t)offset);
    }
    EmitShortText(out, bytes);
}

} // namespace

// Must write the fields in the order and widths DecodeFuzzInput reads them. The part before the
// appends is 1 + 2 + 4 + 4 + 4 + 1 = 16 bytes.
std::vector<unsigned char> EncodeFuzzInput(const FuzzLayout& layout)
{
    if (layout.appends.size() > 3)
        throw std::length_error("a fuzz input appends at most 3 records");
    std::vector<unsigned char> out;
    out.push_back(layout.generatedChain ? 1 : 0);
    Emit16(out, layout.records);
    Emit32(out, layout.link);
    Emit32(out, layout.head);
    Emit32(out, layout.fileLength);
    out.push_back((unsigned char)layout.appends.size());
    for (const FuzzAppend& append : layout.appends) {
        EmitShortText(out, append.commonName);
        EmitShortText(out, append.scientificName);
    }
    // A 300-byte patch at offset 1000 becomes 255 bytes at 1000 and 45 at 1255. A patch without
    // bytes produces no piece at all.
    for (const FuzzPatch& patch : layout.patches) {
        // Longer patches go out as a run of pieces of at most 255 bytes;
        // those at a node must then stay within reach of its field.
        for (size_t done = 0; done < patch.bytes.size(); done += 255)
            EmitPatchPiece(out, patch, patch.offset + int64_t(done), patch.bytes.substr(done, 255));
    }
    return out;
}

// Accepts input of any length and content, and replaces whatever *pCase held. Patches are applied
// in input order on top of the chain and its header, so a later patch wins where two overlap.
void DecodeFuzzInput(const uint8_t* data, size_t size, FuzzCase* pCase)
{
    Reader in(data, size);
    const bool generatedChain = (in.Byte() & 1) != 0;
    const uint32_t records = in.U16();
    const uint32_t link = in.U32();
    const uint32_t head = in.U32() % FUZZ_FILE_LIMIT;
    const uint32_t fileLength = in.U32() % FUZZ_FILE_LIMIT;
    const uint32_t appends = in.Byte() % 4;

    // Worked out even without a generated chain, because patches at nodes need it. The head is
    // tested for zero after the modulo, so a head of exactly FUZZ_FILE_LIMIT also stands for HEAD.
    const ChainPlace place =
        PlaceChain(head == 0 ? HEAD : head, link == 0 ? STRIDE : link, records);
    Bytes& file = pCase->file;
    file.assign(fileLength, 0);
    if (generatedChain)
        GenerateChain(file, place);

    pCase->appends.clear();
    for (uint32_t i = 0; i < appends; ++i) {
        FuzzAppend append;
        append.commonName = in.Bytes(in.Byte());
        append.scientificName = in.Bytes(in.Byte());
        pCase->appends.push_back(append);
    }

    // Ends for every input, since each pass consumes at least the anchor byte.
    while (!in.AtEnd()) {
        FuzzPatch patch;
        const uint8_t anchor = in.Byte();
        patch.anchor = FuzzAnchor(anchor & 3);
        patch.field = FuzzField(anchor >> 2 & 3);
        if (patch.anchor == ANCHOR_FILE_START) {
            patch.offset = in.U32() % FUZZ_FILE_LIMIT;
        } else {
            if (patch.anchor == ANCHOR_NODE)
                patch.node = uint16_t(in.U16());
            patch.offset = int8_t(in.Byte());
        }
        // Read before the start is checked, so that a dropped patch still leaves the reader at the
        // next one.
        std::string bytes = in.Bytes(in.Byte());
        const int64_t start = PatchStart(place, patch);
        if (start < 0 || start >= int64_t(FUZZ_FILE_LIMIT))
            continue;
        // Cut off at the limit: 20 bytes starting 10 before it keep their first 10.
        bytes.resize(std::min<size_t>(bytes.size(), FUZZ_FILE_LIMIT - size_t(start)));
        if (file.size() < size_t(start) + bytes.size())
            file.resize(size_t(start) + bytes.size(), 0);
        memcpy(file.data() + start, bytes.data(), bytes.size());
    }
}
