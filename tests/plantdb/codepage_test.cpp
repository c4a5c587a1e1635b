// The code pages, held to what Windows makes of them: every single byte and
// every lead and trail byte pair listed by the real executable, every
// character stored by the tool's own conversion, and names that a format
// cannot carry exactly. Both builds answer to the same figures, taken from
// the Windows build under Wine, so the Linux build converts as it does.
#include <cstdio>

#include "codepage/codepage.h"
#include "codepage/field_text.h"
#include "plantdb.h"
#include "plantdb_fixture.h"

namespace {

// FNV-1a, 64 bits: a figure for a whole listing or conversion table.
uint64_t Fnv(const std::string& text, uint64_t hash = 0xCBF29CE484222325u)
{
    for (const char c : text) {
        hash ^= (unsigned char)c;
        hash *= 0x100000001B3u;
    }
    return hash;
}

std::string Hex(uint64_t value)
{
    char text[24];
    snprintf(text, sizeof text, "0x%016llX", (unsigned long long)value);
    return text;
}

struct PageCase {
    unsigned codePage;
    // Lead bytes of a double-byte page: up to two ranges, first > last for
    // none. Every other byte is a character alone, or undefined.
    unsigned char leads[4];
    uint64_t listing;  // Fnv of `list` over EverySequence
    uint64_t encoding; // Fnv of EncodingTable
};

const PageCase PAGES[] = {
    {874, {1, 0, 1, 0}, 0x4A300FA4A829770Cu, 0xF2AC6D7E57576CF2u},
    {932, {0x81, 0x9F, 0xE0, 0xFC}, 0x1ACA8E2A4DF691BBu, 0xE7EA9AC37A9B0AC9u},
    {936, {0x81, 0xFE, 1, 0}, 0x9E8679B73C6E22E2u, 0xB68E228EE711E56Fu},
    {949, {0x81, 0xFE, 1, 0}, 0xB2FC68594A8D80EFu, 0x7A67852FF21A5BCAu},
    {950, {0x81, 0xFE, 1, 0}, 0x6CFB3C550831272Fu, 0x5AD6CA14968366CEu},
    {1250, {1, 0, 1, 0}, 0xC2ABF7643FDF670Bu, 0x35496B34D9A86541u},
    {1251, {1, 0, 1, 0}, 0xA6B39FA14E4BE316u, 0x608FA72B9FC73127u},
    {1252, {1, 0, 1, 0}, 0x8C5BBC7E3B2D144Fu, 0x9DCA431EEC0BBD45u},
    {1253, {1, 0, 1, 0}, 0xF07FDDADB2F4F576u, 0xC24FDCD805FE9F77u},
    {1254, {1, 0, 1, 0}, 0xD0585F434655AE58u, 0xD64748A73714303Au},
    {1255, {1, 0, 1, 0}, 0x851E1D5E3F9BED96u, 0x2F8FCB10DE8E07EBu},
    {1256, {1, 0, 1, 0}, 0x4FDD8AC2E8DC4A1Fu, 0xC67B8A9FB077426Fu},
    {1257, {1, 0, 1, 0}, 0xB8C8F6E4177072BCu, 0xD93F07C71B251B95u},
    {1258, {1, 0, 1, 0}, 0xE0595B0351745906u, 0x91F6D9F0743D9829u},
    {28591, {1, 0, 1, 0}, 0x0FE3F52AD566F0FBu, 0x15289374E4447679u},
    {65001, {1, 0, 1, 0}, 0xEA85399F5EFD8479u, 0xC7E3793EDBA0352Fu},
};

bool IsLead(const PageCase& page, unsigned byte)
{
    return (byte >= page.leads[0] && byte <= page.leads[1]) ||
           (byte >= page.leads[2] && byte <= page.leads[3]);
}

// Every byte but NUL, and after each lead byte every trail byte but NUL,
// each followed by a space so that an undefined pair cannot take the next
// one's lead byte with it. UTF-8 also gets its sequences of three and four
// bytes, well-formed, overlong, surrogate, beyond U+10FFFF and cut short.
std::vector<std::string> EverySequence(const PageCase& page)
{
    std::vector<std::string> sequences;
    for (unsigned byte = 1; byte < 256; byte++)
        if (!IsLead(page, byte))
            sequences.push_back(std::string(1, char(byte)));
    for (unsigned lead = 0x80; lead < 256; lead++)
        if (IsLead(page, lead))
            for (unsigned trail = 1; trail < 256; trail++)
                sequences.push_back(std::string(1, char(lead)) + char(trail));
    if (page.codePage == UTF8_CODE_PAGE) {
        for (unsigned lead = 0xC0; lead < 0xE0; lead++)
            for (unsigned trail = 0x7F; trail <= 0xC0; trail++)
                sequences.push_back(std::string(1, char(lead)) + char(trail));
        for (const char* s :
             {"\xE0\x80\x80", "\xE0\xA0\x80", "\xE6\xA4\x8D", "\xED\x9F\xBF", "\xED\xA0\x80",
              "\xEF\xBF\xBD", "\xEF\xBF\xBF", "\xF0\x8F\xBF\xBF", "\xF0\x90\x80\x80",
              "\xF0\x9F\x8C\xB9", "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xE6\xA4",
              "\xF0\x9F\x8C", "\xF5\x80\x80\x80", "\xFF\xFE"})
            sequences.push_back(s);
    }
    return sequences;
}

// The sequences as records of names of at most 63 bytes.
Records SequenceRecords(const std::vector<std::string>& sequences)
{
    std::vector<std::string> names(1);
    for (const std::string& sequence : sequences) {
        if (names.back().size() + sequence.size() + 1 > image::NAME_SIZE - 1)
            names.emplace_back();
        names.back() += sequence + " ";
    }
    if (names.size() % 2 != 0)
        names.emplace_back("end");
    Records records;
    for (size_t i = 0; i < names.size(); i += 2)
        records.emplace_back(names[i], names[i + 1]);
    return records;
}

// What EncodeCharacter makes of every character of the Basic Multilingual
// Plane and of a sample beyond it, one line each for those it stores.
std::string EncodingTable(unsigned codePage)
{
    std::string table;
    for (uint32_t c = 1; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 0xFFF) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string bytes;
        if (!EncodeCharacter(codePage, c, &bytes))
            continue;
        char line[16];
        snprintf(line, sizeof line, "%X", unsigned(c));
        table += line;
        for (const char b : bytes) {
            snprintf(line, sizeof line, " %02X", (unsigned char)b);
            table += line;
        }
        table += "\n";
    }
    return table;
}

// The records of a database in the order its links give them.
Records ChainRecords(const Bytes& b)
{
    Records records;
    uint64_t at = image::Get32(b, image::FIRST_NODE);
    for (uint32_t link = at == 0 ? 0 : image::Get32(b, at + image::LINK);
         link != 0 && records.size() <= image::DENSE_CAPACITY;
         link = image::Get32(b, at + image::LINK)) {
        at += link;
        records.emplace_back(image::GetName(b, at + image::COMMON_NAME),
                             image::GetName(b, at + image::SCIENTIFIC_NAME));
    }
    return records;
}

} // namespace

// The real executable lists every sequence of each code page as the
// Windows build does, and its plain listing imports back to the same bytes.
TEST_F(PlantDbTest, EveryCodePageListsAndImportsAsWindowsDoes)
{
    for (const PageCase& page : PAGES) {
        const std::string codePage = std::to_string(page.codePage);
        SCOPED_TRACE("code page " + codePage);
        const Records records = SequenceRecords(EverySequence(page));
        WriteFileBytes("every.db", image::MakeDatabase(records, image::HEAD, image::NODE_USED));
        const RunResult listed = RunExe({"--codepage", codePage, "list", "every.db"});
        ASSERT_EQ(listed.code, OUTCOME_SOUND) << listed.err;
        EXPECT_EQ(Hex(Fnv(listed.out)), Hex(page.listing));

        WriteText("listed.txt", listed.out);
        std::filesystem::remove(folder_ / "back.db");
        const RunResult imported =
            RunExe({"--codepage", codePage, "import", "listed.txt", "back.db"});
        ASSERT_EQ(imported.code, OUTCOME_SOUND) << imported.err;
        const Records back = ChainRecords(ReadFileBytes(folder_ / "back.db"));
        ASSERT_EQ(back.size(), records.size());
        for (size_t i = 0; i < back.size(); i++)
            ASSERT_EQ(back[i], records[i]) << "record " << i + 1;
    }
}

// Characters are read one at a time, so a code page qualifies only where
// each is at most two bytes: not GB 18030 or UTF-7, which Windows
// describes as up to four and five bytes a character.
TEST(CodePageTest, OnlyCodePagesOfOneOrTwoBytesACharacterQualify)
{
    for (unsigned size = 0; size <= 5; size++)
        EXPECT_EQ(CharacterSizeSupported(size), size == 1 || size == 2) << size;
}

// Every character is stored as Windows stores it without best fit, or
// refused where Windows has no exact bytes for it.
TEST(CodePageTest, EveryCharacterIsStoredAsWindowsStoresIt)
{
    for (const PageCase& page : PAGES) {
        SCOPED_TRACE("code page " + std::to_string(page.codePage));
        ASSERT_TRUE(CodePageSupported(page.codePage));
        const std::string table = EncodingTable(page.codePage);
        EXPECT_EQ(Hex(Fnv(table)), Hex(page.encoding));
    }
}

// A name the code page cannot show exactly: plain form escapes its stored
// bytes and imports back to them; CSV and JSON write U+FFFD for what is
// undefined, say which record on stderr, and exit with a code of their own.
TEST_F(PlantDbTest, NamesThatAFormatCannotCarryAreEscapedOrReported)
{
    const struct {
        const char* codePage;
        std::string stored;
        std::string plain;
        std::string text; // in CSV and JSON
        std::string why;  // after "holds bytes (...) that "; empty for an exact name
    } cases[] = {
        {"65001", "Rose \xFF\xFE", "Rose \\xFF\\xFE", "Rose \xEF\xBF\xBD\xEF\xBF\xBD",
         "(FF FE) that code page 65001 leaves undefined, listed as U+FFFD"},
        // Cut inside a character at 63 bytes: one replacement for the lot.
        {"65001", std::string(61, 'a') + "\xE6\xA4", std::string(61, 'a') + "\\xE6\\xA4",
         std::string(61, 'a') + "\xEF\xBF\xBD",
         "(E6 A4) that code page 65001 leaves undefined, listed as U+FFFD"},
        {"1253", "\xE1\xAA", "\xCE\xB1\\xAA", "\xCE\xB1\xEF\xBF\xBD",
         "(AA) that code page 1253 leaves undefined, listed as U+FFFD"},
        // A lead byte with no trail byte, and one with a trail that is no pair.
        {"932", "\x83\x6E\x81", "\xE3\x83\x8F\\x81", "\xE3\x83\x8F\xEF\xBF\xBD",
         "(81) that code page 932 leaves undefined, listed as U+FFFD"},
        {"936", "\x81\x20", "\\x81 ", "\xEF\xBF\xBD ",
         "(81) that code page 936 leaves undefined, listed as U+FFFD"},
        // Held twice by the code page: import would store the other pair.
        {"932", "\x87\x90", "\\x87\\x90", "\xE2\x89\x92",
         "(87 90) that import would store otherwise"},
        // Exact names, C1 controls included, pass in every format.
        {"1252", "\x81\x80", "\\x81\xE2\x82\xAC", "\xC2\x81\xE2\x82\xAC", ""},
        {"65001", "\xC2\x9B\xF0\x9F\x8C\xB9", "\\xC2\\x9B\xF0\x9F\x8C\xB9",
         "\xC2\x9B\xF0\x9F\x8C\xB9", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codePage) + " " + c.plain);
        WriteFileBytes("a.db", image::MakeDatabase({{c.stored, "x"}}));
        const RunResult plain = Run({"--codepage", c.codePage, "list", "a.db"});
        EXPECT_EQ(plain.code, OUTCOME_SOUND);
        EXPECT_EQ(plain.out, c.plain + "\tx\n");
        EXPECT_EQ(plain.err, "");
        std::filesystem::remove(folder_ / "b.db");
        const RunResult imported =
            Run({"--codepage", c.codePage, "import", "-", "b.db"}, plain.out);
        ASSERT_EQ(imported.code, OUTCOME_SOUND) << imported.err;
        EXPECT_EQ(ChainRecords(ReadFileBytes(folder_ / "b.db")), (Records{{c.stored, "x"}}));

        const struct {
            const char* flag;
            const char* name;
            std::string out;
        } formats[] = {
            {"--csv", "CSV", "Common Name,Scientific Name\r\n" + c.text + ",x\r\n"},
            {"--json", "JSON",
             "[\n  {\"commonName\": \"" + c.text + "\", \"scientificName\": \"x\"}\n]\n"}};
        for (const auto& f : formats) {
            const RunResult r = Run({"--codepage", c.codePage, "list", f.flag, "a.db"});
            EXPECT_EQ(r.out, f.out);
            EXPECT_EQ(r.code, c.why.empty() ? OUTCOME_SOUND : OUTCOME_NAME_REPLACED);
            EXPECT_EQ(r.err, c.why.empty()
                                 ? ""
                                 : "plantdb: a.db: record 1: the common name holds bytes " + c.why +
                                       "; " + f.name +
                                       " cannot keep them, plain form keeps them as \\xHH\n");
        }
    }

    // Damage outranks the replaced name.
    Bytes damaged = image::MakeDatabase({{"\xFF", "x"}});
    image::PutText(damaged, image::RecordAt(1) + image::SCIENTIFIC_NAME,
                   std::string(image::NAME_SIZE, 'y'));
    WriteFileBytes("a.db", damaged);
    const RunResult r = Run({"--codepage", "65001", "list", "--csv", "a.db"});
    EXPECT_EQ(r.code, OUTCOME_NAME_UNTERMINATED) << r.err;
}

// Names as a user types them in each code page: stored as the code page's
// bytes, or refused where it lacks a character, never approximated.
TEST_F(PlantDbTest, ImportStoresTypedNamesInTheirCodePageExactly)
{
    const struct {
        const char* codePage;
        std::string typed;
        std::string stored; // empty for a refusal
        const char* lacks;  // the character named in the refusal
    } cases[] = {
        {"1250", "\xC5\x81ubin", "\xA3ubin", nullptr},
        {"1251", "\xD0\xA0\xD0\xBE\xD0\xB7\xD0\xB0", "\xD0\xEE\xE7\xE0", nullptr},
        {"1253", "\xCE\x95\xCE\xBB\xCE\xB9\xCE\xAC", "\xC5\xEB\xE9\xDC", nullptr},
        {"1255", "\xD6\xBA", "\xCA", nullptr}, // a point that iconv lacks
        {"932", "\xE3\x83\x90\xE3\x83\xA9 \xEF\xBD\xB1", "\x83\x6F\x83\x89 \xB1", nullptr},
        {"936", "\xE6\xA4\x8D\xE7\x89\xA9", "\xD6\xB2\xCE\xEF", nullptr},
        {"936", "\xEE\x80\x80", "\xAA\xA1", nullptr}, // a user-defined character
        {"949", "\xEA\xBD\x83", "\xB2\xC9", nullptr},
        {"950", "\xE2\x95\x90", "\xF9\xF9", nullptr}, // held twice; Windows writes this pair
        {"65001", "\xF0\x9F\x8C\xB9 \xE6\xA4\x8D", "\xF0\x9F\x8C\xB9 \xE6\xA4\x8D", nullptr},
        {"28591", "\xE2\x82\xAC", "", "\"\xE2\x82\xAC\" (U+20AC)"},
        {"932", "\xC2\xA5", "", "\"\xC2\xA5\" (U+00A5)"}, // no backslash for a yen sign
        // No letter and accent for one letter.
        {"1258", "\xE1\xBA\xA0", "", "\"\xE1\xBA\xA0\" (U+1EA0)"},
        {"1252", "\xC5\x81ubin", "", "\"\xC5\x81\" (U+0141)"},
        {"874", "\xF0\x9F\x8C\xB9", "", "\"\xF0\x9F\x8C\xB9\" (U+1F339)"},
        // A character that does not show as itself is named by its number.
        {"1252", "A\xCC\x81", "", "U+0301"},
        {"1252", "A\xE2\x80\x8B", "", "U+200B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codePage) + " " + c.typed);
        std::filesystem::remove(folder_ / "t.db");
        const RunResult r =
            Run({"--codepage", c.codePage, "import", "-", "t.db"}, c.typed + "\tx\n");
        if (c.lacks) {
            EXPECT_EQ(r.code, OUTCOME_DATA);
            EXPECT_EQ(r.err, std::string("plantdb: standard input: line 1: the common name of "
                                         "record 1 holds ") +
                                 c.lacks + ", which code page " + c.codePage + " lacks\n");
            EXPECT_FALSE(std::filesystem::exists(folder_ / "t.db"));
            continue;
        }
        ASSERT_EQ(r.code, OUTCOME_SOUND) << r.err;
        EXPECT_EQ(ChainRecords(ReadFileBytes(folder_ / "t.db")), (Records{{c.stored, "x"}}));
        const RunResult listed = Run({"--codepage", c.codePage, "list", "t.db"});
        EXPECT_EQ(listed.out, c.typed + "\tx\n");
    }
}
