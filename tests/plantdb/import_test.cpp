// import: reads back what list wrote, in each format, into a file that is
// byte for byte what the program makes of the same typing; refuses, with
// the line and the reason, whatever a database could not hold exactly.
#include <gtest/gtest.h>

#include "database.h"
#include "plantdb.h"
#include "plantdb_fixture.h"

using namespace image;

static const char* const FORMATS[] = {nullptr, "--csv", "--json"};

static std::string FormatName(const char* format)
{
    return format ? format : "plain";
}

// Every byte from `first` to 0xFF, in names of at most 63 bytes.
static Records EveryHighByte(int first)
{
    std::string bytes;
    for (int b = first; b <= 0xFF; b++)
        bytes.push_back(char(b));
    Records records;
    for (size_t at = 0; at < bytes.size(); at += 63)
        records.emplace_back(bytes.substr(at, 63), "x" + bytes.substr(at, 5));
    return records;
}

static Records TrickyNames()
{
    Records records = {
        {"Rose, \"red\"", "Rosa, rubra"},
        {"Line\nbreak", "Carriage\rreturn\r\n"},
        {"Tab\there", "back\\slash\\"},
        {"\x01\x1F\x7F control", ""},
        {"", "empty common name"},
        {"=SUM(A1)", "+1 -1 @x"},
        {"\"", ","},
        {std::string(63, 'C'), std::string(62, 'S') + "\\"},
    };
    for (const Record& record : EveryHighByte(0x80))
        records.push_back(record);
    return records;
}

TEST_F(PlantDbTest, ImportReadsBackWhatListWroteInEachFormat)
{
    const std::string plant = "\xE6\xA4\x8D"; // U+690D, three bytes
    std::string plants;
    for (int i = 0; i < 21; i++)
        plants += plant;
    const struct {
        const char* codePage;
        Records records;
    } cases[] = {
        {"1252", TrickyNames()},
        {"28591", EveryHighByte(0x80)},
        {"65001", {{plants, "\xF0\x9F\x8C\xB9 " + plants.substr(0, 57)}, {"\xC2\x9B", "a\\x"}}},
        {"1252", {}},
    };
    for (const auto& c : cases) {
        const Bytes made = ExpectedDatabase(c.records);
        WriteFileBytes("f.db", made);
        for (const char* format : FORMATS) {
            SCOPED_TRACE(std::string(c.codePage) + " " + FormatName(format) + ", " +
                         std::to_string(c.records.size()) + " records");
            std::vector<std::string> list = {"--codepage", c.codePage, "list", "f.db"};
            std::vector<std::string> import = {"--codepage", c.codePage, "import", "-", "g.db"};
            if (format) {
                list.push_back(format);
                import.push_back(format);
            }
            const RunResult listed = Run(list);
            ASSERT_EQ(listed.code, PLANTDB_EXIT_SOUND);
            const RunResult imported = Run(import, listed.out);
            EXPECT_EQ(imported.code, PLANTDB_EXIT_SOUND) << imported.err;
            EXPECT_EQ(imported.err, "plantdb: g.db: " + std::to_string(c.records.size()) +
                                        " records imported from standard input\n");
            EXPECT_TRUE(ReadFileBytes("g.db") == made);
            list.back() == "f.db" ? list.back() = "g.db" : list[3] = "g.db";
            EXPECT_EQ(Run(list).out, listed.out);
            std::filesystem::remove("g.db");
        }
    }
}

TEST_F(PlantDbTest, ImportTakesWhatOtherProgramsWrite)
{
    const struct {
        const char* format;
        const char* codePage;
        std::string input;
        Records records; // in the code page
    } cases[] = {
        {nullptr, "1252", "", {}},
        {nullptr, "1252", "A\tB\r\nC\\x09\tD", {{"A", "B"}, {"C\t", "D"}}},
        {"--csv", "1252", "Common Name,Scientific Name", {}},
        {"--csv",
         "1252",
         "\xEF\xBB\xBF"
         "Common Name,Scientific Name\nA,\"B\"\"\"\n\"\",\xC3\xA9",
         {{"A", "B\""}, {"", "\xE9"}}},
        {"--json", "1252", "[]", {}},
        {"--json",
         "1252",
         "\xEF\xBB\xBF\n [ {\"scientificName\":\"S\\/x\" , \"commonName\":\"\\u00e9\\t\"} ] \n",
         {{"\xE9\t", "S/x"}}},
        {"--json",
         "65001",
         "[{\"commonName\": \"\\ud83c\\udf39\", \"scientificName\": \"\"}]",
         {{"\xF0\x9F\x8C\xB9", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FormatName(c.format) + ": " + c.input);
        WriteText("in", c.input);
        std::vector<std::string> args = {"import", "--codepage", c.codePage, "in", "g.db"};
        if (c.format)
            args.push_back(c.format);
        const RunResult r = Run(args);
        EXPECT_EQ(r.code, PLANTDB_EXIT_SOUND) << r.err;
        EXPECT_TRUE(ReadFileBytes("g.db") == ExpectedDatabase(c.records));
        std::filesystem::remove("g.db");
    }
}

struct RefusalCase {
    const char* format;
    std::string input;
    std::string message; // after "plantdb: in: "
    const char* codePage = "1252";
};

TEST_F(PlantDbTest, ImportRefusesWhatADatabaseCannotHoldExactly)
{
    const std::string header = "Common Name,Scientific Name\r\n";
    const std::string record = "{\"commonName\": \"A\", \"scientificName\": \"B\"}";
    std::string tooMany;
    for (uint32_t i = 0; i <= DENSE_CAPACITY; i++)
        tooMany += "C\tS\n";
    std::string twentyTwoPlants;
    for (int i = 0; i < 22; i++)
        twentyTwoPlants += "\xE6\xA4\x8D";
    const RefusalCase cases[] = {
        {nullptr, "Rose\n", "line 1: no tab between the common and the scientific name"},
        {nullptr, "A\tB\n\n", "line 2: no tab between the common and the scientific name"},
        {nullptr, "A\tB\nRose\tRosa\tx\n", "line 2: a second tab (a tab in a name is written \\t)"},
        {nullptr, "A\\qB\tC\n",
         "line 1: unknown escape \\q (a backslash in a name is written \\\\)"},
        {nullptr, "A\\x4\tB\n", "line 1: \\x needs two hexadecimal digits"},
        {nullptr, "A\tB\\\n", "line 1: a backslash ends the line"},
        {"--csv", "", "line 1: the header row is not \"Common Name,Scientific Name\""},
        {"--csv", "Name,Latin\r\nA,B\r\n",
         "line 1: the header row is not \"Common Name,Scientific Name\""},
        {"--csv", header + "A,B,C\r\n",
         "line 2: 3 fields where a record has 2, the common and the scientific name"},
        {"--csv", header + "A,B\r\n\r\n",
         "line 3: 1 field where a record has 2, the common and the scientific name"},
        {"--csv", header + "\"A,B\r\n", "line 2: a quoted field is not closed"},
        {"--csv", header + "\"A\"x,B\r\n", "line 2: text after the closing quote of a field"},
        {"--csv", header + "A\"B,C\r\n", "line 2: a quote inside a field that is not quoted"},
        {"--csv", header + "A\rB,C\r\n", "line 2: a carriage return outside quotes"},
        {"--json", "{}", "line 1: expected '[' to start the array of records"},
        {"--json", "[" + record + ",]", "line 1: expected '{' to start a record"},
        {"--json", "[" + record, "line 1: expected ',' or ']' after a record"},
        {"--json", "[\n{\"commonName\": \"A\"}]", "line 2: a record without \"scientificName\""},
        {"--json", "[{\"commonName\": \"A\", \"latin\": \"B\"}]",
         "line 1: a key other than \"commonName\" and \"scientificName\""},
        {"--json", "[{\"commonName\": \"A\", \"commonName\": \"B\"}]",
         "line 1: the key \"commonName\" twice"},
        {"--json", "[{\"commonName\": null, \"scientificName\": \"B\"}]",
         "line 1: expected a name in quotes"},
        {"--json", "[{\"commonName\": \"\\ud800x\", \"scientificName\": \"B\"}]",
         "line 1: a surrogate of UTF-16 that is not in a pair"},
        {"--json", "[{\"commonName\": \"A\tB\", \"scientificName\": \"B\"}]",
         "line 1: a control character in a string, where JSON asks for an escape"},
        {"--json", "[] x", "line 1: text after the closing ']'"},
        // Names that parse, but that the program could not have stored.
        {nullptr, "\xE6\xA4\x8D\tB\n",
         "line 1: the common name of record 1 holds U+690D, which code page 1252 lacks"},
        {nullptr, "A\t\xC2\x80\n",
         "line 1: the scientific name of record 1 holds U+0080, which code page 1252 lacks"},
        {nullptr, "A\tB\nC\ta\\x00b\n",
         "line 2: the scientific name of record 2 holds a NUL, which would end it in the file"},
        {"--json", "[" + record + ",\n{\"commonName\": \"\\u0000\", \"scientificName\": \"\"}]",
         "line 2: the common name of record 2 holds a NUL, which would end it in the file"},
        {"--csv", header + "\"a\nb\",c\r\n\xE6\xA4\x8D,x\r\n",
         "line 4: the common name of record 2 holds U+690D, which code page 1252 lacks"},
        {nullptr, "A\t\xFF\n", "line 1: the scientific name of record 1 is not valid UTF-8"},
        {nullptr, std::string(64, 'C') + "\tS\n",
         "line 1: the common name of record 1 is 64 bytes in code page 1252; a name holds at "
         "most 63"},
        {nullptr, "A\t" + twentyTwoPlants + "\n",
         "line 1: the scientific name of record 1 is 66 bytes in code page 65001; a name holds "
         "at most 63",
         "65001"},
        {nullptr, tooMany,
         "in holds 7352 records; a database holds at most 7351, so nothing was written"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(FormatName(c.format) + ": " + c.input.substr(0, 60));
        WriteText("in", c.input);
        std::vector<std::string> args = {"import", "--codepage", c.codePage, "in", "g.db"};
        if (c.format)
            args.push_back(c.format);
        const RunResult r = Run(args);
        EXPECT_EQ(r.code, PLANTDB_EXIT_DATA);
        const bool whole = c.message.rfind("in holds", 0) == 0;
        EXPECT_EQ(r.err, "plantdb: " + std::string(whole ? "" : "in: ") + c.message + "\n");
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"in"});
    }
}

TEST_F(PlantDbTest, ImportOfAMissingInputWritesNothing)
{
    const RunResult r = Run({"import", "missing", "g.db"});
    EXPECT_EQ(r.code, PLANTDB_EXIT_NO_INPUT);
    EXPECT_EQ(r.err, "plantdb: cannot open missing: No such file or directory\n");
    EXPECT_TRUE(FolderEntries().empty());
}
