// Database files, made and read through the tests' own description of the
// format (db_image.h) rather than the store's code, so that a fault in the
// store cannot agree with itself.

#include <cstdio>

#include "db_image.h"
#include "driver.h"
#include "file_bytes.h"

namespace driver {

namespace {

// What the program reads of a file: its first MAP_SIZE bytes, a shorter
// file as if padded with zeros.
image::Bytes AsMapped(image::Bytes bytes)
{
    if (bytes.size() < image::MAP_SIZE)
        bytes.resize(image::MAP_SIZE, 0);
    return bytes;
}

// The n records the made files hold, named "Plant k" and "Planta k".
image::Records MadeRecords(unsigned long n)
{
    image::Records records;
    for (unsigned long k = 1; k <= n; ++k)
        records.emplace_back("Plant " + std::to_string(k), "Planta " + std::to_string(k));
    return records;
}

} // namespace

// A database of those records in the program's own layout, as a run of n
// adds would leave it.
void CmdMakeDb(const Args& args)
{
    WriteFileBytes(args[1].c_str(), image::MakeDatabase(MadeRecords(Number(args[2]))));
}

// The same records packed, each node NODE_USED bytes after the one before,
// as plantdb's compact and import write them.
void CmdMakePacked(const Args& args)
{
    WriteFileBytes(args[1].c_str(), image::MakeDatabase(MadeRecords(Number(args[2])), image::HEAD,
                                                        image::NODE_USED));
}

// The file as the tests see it: size, header, every node of the chain
// with its offset, and how many bytes outside the header and the written
// parts of the nodes are not zero.
void CmdDumpDb(const Args& args)
{
    const image::Bytes file = ReadFileBytes(args[1].c_str());
    const image::Bytes bytes = AsMapped(file);
    Say("size\t%u\n", static_cast<unsigned>(file.size()));
    Say("header\t0x%08X\t%u\t%u\n", image::Get32(bytes, 0), image::Get32(bytes, 4),
        image::Get32(bytes, image::FIRST_NODE));
    // The wording is the program's own; what is checked is its form: some
    // text, its NUL inside the header, and zeros after it.
    uint32_t nul = image::ID_TEXT;
    while (nul < image::HEADER_SIZE && bytes[nul])
        ++nul;
    bool zerosAfter = true;
    for (uint32_t i = nul; i < image::HEADER_SIZE; ++i)
        zerosAfter = zerosAfter && !bytes[i];
    Say("idtext\t%s\n",
        nul > image::ID_TEXT && nul < image::HEADER_SIZE && zerosAfter ? "ok" : "bad");

    std::vector<bool> known(bytes.size(), false);
    for (uint32_t i = 0; i < image::HEADER_SIZE; ++i)
        known[i] = true;
    // Bounded: a chain that loops is printed a hundred nodes long.
    uint64_t node = image::Get32(bytes, image::FIRST_NODE);
    for (unsigned count = 0; node && count < 100; ++count) {
        if (node > bytes.size() || bytes.size() - node < image::NODE_USED) {
            Say("outside\t%llu\n", static_cast<unsigned long long>(node));
            break;
        }
        for (uint32_t i = 0; i < image::NODE_USED; ++i)
            known[node + i] = true;
        uint32_t link = image::Get32(bytes, node + image::LINK);
        Say("node\t%llu\t%u\t%u\t%s\t%s\n", static_cast<unsigned long long>(node),
            image::Get32(bytes, node + image::IN_USE), link,
            image::GetName(bytes, node + image::COMMON_NAME).c_str(),
            image::GetName(bytes, node + image::SCIENTIFIC_NAME).c_str());
        if (!link)
            break;
        node += link;
    }
    unsigned stray = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        stray += !known[i] && bytes[i];
    Say("stray\t%u\n", stray);
}

// Writes one 32-bit value into a file, growing it with zeros if it is
// shorter than that.
void CmdPoke(const Args& args)
{
    image::Bytes bytes = ReadFileBytes(args[1].c_str());
    uint64_t offset = Number(args[2]);
    if (bytes.size() < offset + 4)
        bytes.resize(offset + 4, 0);
    image::Put32(bytes, offset, static_cast<uint32_t>(Number(args[3])));
    WriteFileBytes(args[1].c_str(), bytes);
}

} // namespace driver
