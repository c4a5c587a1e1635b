#include "fuzz_input.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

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

void Put32(std::vector<unsigned char>& file, uint64_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[at + i] = (unsigned char)(value >> (8 * i));
}

void PutText(std::vector<unsigned char>& file, uint64_t at, const char* text)
{
    memcpy(file.data() + at, text, strlen(text) + 1);
}

// "prefix" and k in decimal, as snprintf would write it, but without its
// cost, which on a dense chain outweighs the store's whole run.
void PutNumbered(std::vector<unsigned char>& file, uint64_t at, const char* prefix, uint32_t k)
{
    char digits[10];
    int count = 0;
    do {
        digits[count++] = char('0' + k % 10);
        k /= 10;
    } while (k != 0);
    const size_t length = strlen(prefix);
    memcpy(file.data() + at, prefix, length);
    for (int i = 0; i < count; ++i)
        file[at + length + i] = (unsigned char)digits[count - 1 - i];
    file[at + length + count] = 0;
}

uint64_t NodeEnd(uint64_t node)
{
    return node + DB_NODE_USED;
}

// The chain a program-made file holds, with `link` between its nodes.
void GenerateChain(std::vector<unsigned char>& file, uint32_t records, uint32_t link)
{
    uint32_t fitting = 0;
    while (fitting < records &&
           NodeEnd(DB_HEADER_SIZE + uint64_t(link) * (fitting + 1)) <= DB_MAP_SIZE)
        ++fitting;
    const uint64_t end = NodeEnd(DB_HEADER_SIZE + uint64_t(link) * fitting);
    if (file.size() < end)
        file.resize(end, 0);
    Put32(file, DB_HEADER_MAGIC, DB_MAGIC);
    Put32(file, DB_HEADER_HEADER_SIZE, DB_HEADER_SIZE);
    Put32(file, DB_HEADER_FIRST_NODE, DB_HEADER_SIZE);
    PutText(file, DB_HEADER_ID_TEXT, "generated for fuzzing");
    for (uint32_t k = 0; k <= fitting; ++k) {
        const uint64_t node = DB_HEADER_SIZE + uint64_t(link) * k;
        Put32(file, node + DB_NODE_IN_USE, 1);
        Put32(file, node + DB_NODE_LINK, k == fitting ? 0 : link);
        if (k == 0)
            continue;
        PutNumbered(file, node + DB_NODE_COMMON_NAME, "common ", k);
        PutNumbered(file, node + DB_NODE_SCIENTIFIC_NAME, "scientific ", k);
    }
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

void EmitShortText(std::vector<unsigned char>& out, const std::string& text)
{
    if (text.size() > 255)
        throw std::length_error("a name in a fuzz input holds at most 255 bytes");
    out.push_back((unsigned char)text.size());
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

std::vector<unsigned char> EncodeFuzzInput(const FuzzLayout& layout)
{
    if (layout.appends.size() > 3)
        throw std::length_error("a fuzz input appends at most 3 records");
    std::vector<unsigned char> out;
    out.push_back(layout.generatedChain ? 1 : 0);
    Emit16(out, layout.records);
    Emit32(out, layout.link);
    Emit32(out, layout.fileLength);
    out.push_back((unsigned char)layout.appends.size());
    for (const FuzzAppend& append : layout.appends) {
        EmitShortText(out, append.commonName);
        EmitShortText(out, append.scientificName);
    }
    for (const FuzzPatch& patch : layout.patches) {
        // Longer patches go out as a run of pieces of at most 255 bytes.
        for (size_t done = 0; done < patch.bytes.size(); done += 255) {
            const std::string piece = patch.bytes.substr(done, 255);
            Emit32(out, patch.offset + uint32_t(done));
            EmitShortText(out, piece);
        }
    }
    return out;
}

void DecodeFuzzInput(const uint8_t* data, size_t size, FuzzCase* pCase)
{
    Reader in(data, size);
    const bool generatedChain = (in.Byte() & 1) != 0;
    const uint32_t records = in.U16();
    const uint32_t link = in.U32();
    const uint32_t fileLength = in.U32() % FUZZ_FILE_LIMIT;
    const uint32_t appends = in.Byte() % 4;

    std::vector<unsigned char>& file = pCase->file;
    file.assign(fileLength, 0);
    if (generatedChain)
        GenerateChain(file, records, link == 0 ? DB_NODE_STRIDE : link);

    pCase->appends.clear();
    for (uint32_t i = 0; i < appends; ++i) {
        FuzzAppend append;
        append.commonName = in.Bytes(in.Byte());
        append.scientificName = in.Bytes(in.Byte());
        pCase->appends.push_back(append);
    }

    while (!in.AtEnd()) {
        const uint32_t offset = in.U32() % FUZZ_FILE_LIMIT;
        std::string bytes = in.Bytes(in.Byte());
        bytes.resize(std::min<size_t>(bytes.size(), FUZZ_FILE_LIMIT - offset));
        if (file.size() < offset + bytes.size())
            file.resize(offset + bytes.size(), 0);
        memcpy(file.data() + offset, bytes.data(), bytes.size());
    }
}
