// import: reads back what list wrote, in each format, into a file that is
// byte for byte what the program makes of the same typing; refuses, with
// the line and the reason, whatever a database could not hold exactly.
#include <gtest/gtest.h>

#include "database.h"
#include "plantdb.h"
#include "plantdb_fixture.h"

using namespace image;

// The null entry stands for the plain listing, which has no option of its own. Code that builds
// arguments has to test an entry before pushing it, because a std::string cannot be made from a
// null pointer.
static const char* const FORMATS[] = {nullptr, "--csv", "--json"};

// Gives the trace messages a printable name for a format. The null test is what makes it usable
// with the first entry of FORMATS: converting null to std::string would be undefined behaviour.
static std::string FormatName(const char* format)
{
    return format ? format : "plain";
}

// Every byte from `first` to 0xFF, in names of at most 63 bytes.
static Records EveryHighByte(int first)
{
    std::string bytes;
    // The counter is an int because the loop includes 0xFF. A counter of eight bits would wrap to
    // 0 after the last byte and never end the loop.
    for (int b = first; b <= 0xFF; b++)
        bytes.push_back(char(b));
    Records records;
    // Steps by 63, the most a name may hold. From 0x80 there are 128 bytes, so the names are 63,
    // 63 and 2 bytes long, as substr stops at the end of the string. The scientific name takes up
    // to five bytes of the same piece behind an "x", which puts high bytes into that column too:
    // the last record has "x" and two bytes.
    for (size_t at = 0; at < bytes.size(); at += 63)
        records.emplace_back(bytes.substr(at, 63), "x" + bytes.substr(at, 5));
    return records;
}

// Names that collide with the syntax of one format or another: separators, quotes, line ends,
// tabs, backslashes, control bytes, a formula and empty names. They have to survive all three
// formats under code page 1252, so a new name here must be at most 63 bytes and must not contain a
// NUL.
static Records TrickyNames()
{
    // The last record of this list fills the limit on both sides, 63 bytes and 62 + 1, and ends in
    // a backslash, so an escaped form that grows past 63 bytes still has to come back as 63.
    Records records = {
        {"Rose, \"red\"", "Rosa, rubra"},
        {"Line\nbreak", "Carriage\rreturn\r\n"},
        {"Lone\rreturn", "alone"},
        {"Tab\there", "back\\slash\\"},
        {"\x01\x1F\x7F control", ""},
        {"", "empty common name"},
        // What a spreadsheet's empty row and the header row read like.
        {"", ""},
        {"Common Name", "Scientific Name"},
        {"=SUM(A1)", "+1 -1 @x"},
        {"\"", ","},
        {std::string(63, 'C'), std::string(62, 'S') + "\\"},
    };
    // Adds three records, 14 in all, so that bytes above ASCII go through the same round trip as
    // the awkward punctuation.
    for (const Record& record : EveryHighByte(0x80))
        records.push_back(record);
    return records;
}

// A round trip per format: the expected bytes are written as f.db, listed, and the listing is
// piped into an import that makes g.db. The two databases must be equal, and listing g.db must
// give the same text again, so a loss in either direction shows up.
TEST_F(PlantDbTest, ImportReadsBackWhatListWroteInEachFormat)
{
    const std::string plant = "\xE6\xA4\x8D"; // U+690D, three bytes
    std::string plants;
    // 21 characters of three bytes are exactly 63 bytes, so the common name fills the limit while
    // counting far fewer characters than bytes.
    for (int i = 0; i < 21; i++)
        plants += plant;
    // Each case pairs records with the code page their bytes are written in. In the long 65001
    // record the scientific name is 4 + 1 + 57 = 62 bytes, and the cut at 57 falls after 19 whole
    // characters; another cut could split one and leave invalid UTF-8. The last case has no
    // records at all, which must still list, import and report "0 records" without an error.
    const struct {
        const char* codePage;
        Records records;
    } cases[] = {
        {"1252", TrickyNames()},
        {"28591", EveryHighByte(0x80)},
        {"65001", {{plants, "\xF0\x9F\x8C\xB9 " + plants.substr(0, 57)}, {"\xC2\x9B", "a\\x"}}},
        // U+FEFF first, where a listing would begin with a byte-order mark.
        {"65001", {{"\xEF\xBB\xBFRose", "\xEF\xBB\xBF"}}},
        {"1252", {}},
    };
    for (const auto& c : cases) {
        const Bytes made = ExpectedDatabase(c.records);
        // Written once per case and shared by the three formats; nothing below changes f.db.
        WriteFileBytes("f.db", made);
        for (const char* format : FORMATS) {
            SCOPED_TRACE(std::string(c.codePage) + " " + FormatName(format) + ", " +
                         std::to_string(c.records.size()) + " records");
            // The database must stay at index 3, with the format appended after it, because the
            // second listing below replaces that element to point at g.db.
            std::vector<std::string> list = {"--codepage", c.codePage, "list", "f.db"};
            // The "-" makes import read standard input, which is the text handed to Run as its
            // second argument.
            std::vector<std::string> import = {"--codepage", c.codePage, "import", "-", "g.db"};
            if (format) {
                list.push_back(format);
                import.push_back(format);
            }
            const RunResult listed = Run(list);
            // An ASSERT and not an EXPECT: if the listing failed there would be no meaningful
            // input for the import, so the test stops here.
            ASSERT_EQ(listed.code, OUTCOME_SOUND);
            const RunResult imported = Run(import, listed.out);
            EXPECT_EQ(imported.code, OUTCOME_SOUND) << imported.err;
            // The whole of stderr is compared, so any extra note, such as one about columns or
            // encoding, fails the test: what list writes has to be read back without remarks.
            EXPECT_EQ(imported.err, "plantdb: g.db: " + RecordsText(c.records.size()) +
                                        " imported from standard input\n");
            // Comparing inside EXPECT_TRUE keeps a failure from dumping two whole databases into
            // the output; the trace above tells which case it was.
            EXPECT_TRUE(ReadFileBytes("g.db") == made);
            // Swaps the file name for the second listing. Without a format the name is the last
            // argument; with one, the last argument is the option and the name is at index 3.
            list.back() == "f.db" ? list.back() = "g.db" : list[3] = "g.db";
            EXPECT_EQ(Run(list).out, listed.out);
            // Removed so that a database left by one format cannot pass the comparison for the
            // next one.
            std::filesystem::remove("g.db");
        }
    }
}

// The fixtures' plants, in the bytes each code page stores. The last one
// is only in the files that can hold every letter.
static Records FixturePlants(bool wide)
{
    // The same two letters in both encodings: a-umlaut is C3 A4 in UTF-8 and E4 in 1252, and the
    // OE ligature is C5 92 against 8C. A hexadecimal escape swallows every hexadecimal digit that
    // follows it, which is harmless here because the next letters, r and i, are none.
    Records records = {
        {wide ? "B\xC3\xA4rlauch" : "B\xE4rlauch", "Allium ursinum"},
        {wide ? "\xC5\x92illet" : "\x8Cillet", "Dianthus caryophyllus"},
        {"Rose, \"Gallica\"", "Rosa gallica"},
        {"", "Sequoia sempervirens"},
    };
    // The barred L has no byte in code page 1252, so this plant exists just in the wide list: five
    // records against four. The tests take their counts from size(), so a plant added here also
    // has to be in the fixture files.
    if (wide)
        records.emplace_back("\xC5\x81ubin trwa\xC5\x82y", "Lupinus perennis");
    return records;
}

// Before any test enters its folder: the build gives the fixtures' folder
// relative to where the tests start.
static const std::filesystem::path gFixtures = std::filesystem::absolute(PLANTDB_FIXTURES);

// Files that the tools users have wrote (see fixtures/remake.sh), read by
// the real executable: the records come out as typed, and stderr says
// which columns were used and in which code page a file was read.
TEST_F(PlantDbTest, ImportTakesTheFilesThatSpreadsheetsAndDataToolsWrite)
{
    const std::string ansi = "line 2: not UTF-8, so all of it is read in code page 1252\n";
    // Builds the note about columns. The first two arguments carry the number and the quoted
    // header as the file spells it, for example 2 "Common Name". The result ends with a line feed
    // so that it can follow the encoding note and still be one line of its own.
    const auto columns = [](const char* common, const char* scientific, const char* separator,
                            const char* others = "") {
        return std::string("common names from column ") + common +
               ", scientific names from column " + scientific + ", separated by " + separator +
               others + "\n";
    };
    // Has no line feed at the end, unlike the other notes, because one case continues the line
    // with the ignored key. Each case that uses it adds its own.
    const std::string keys = "common names from the key \"Common Name\", scientific names from "
                             "\"Scientific Name\"";
    // The notes show when import speaks up. Commas with the two standard headers in order give no
    // column note, as in libreoffice-utf8.csv; another separator, another order, another spelling
    // or extra columns do. Where a file gets both notes, the one on the encoding comes before the
    // one on the columns.
    const struct {
        const char* file;
        const char* format;
        bool wide;         // read under 65001, else 1252
        std::string notes; // on stderr, each after "plantdb: FILE: "
    } cases[] = {
        {"pandas-index.csv", "--csv", true,
         columns("2 \"Common Name\"", "3 \"Scientific Name\"", "','", "; 1 other column ignored")},
        {"pandas-semicolon.csv", "--csv", true,
         columns("1 \"Common Name\"", "2 \"Scientific Name\"", "';'")},
        {"pandas-records.json", "--json", true, keys + "\n"},
        {"pandas-lines.jsonl", "--json", true, keys + "\n"},
        {"csvkit-tab.tsv", "--csv", true,
         columns("2 \"Common Name\"", "3 \"Scientific Name\"", "a tab",
                 "; 1 other column ignored")},
        {"python-excel.csv", "--csv", true,
         columns("2 \"Common Name\"", "1 \"Scientific Name\"", "','")},
        {"python-excel-tab.tsv", "--csv", true,
         columns("1 \"Common Name\"", "2 \"Scientific Name\"", "a tab")},
        {"libreoffice.csv", "--csv", false, ansi},
        {"libreoffice-tab.csv", "--csv", true,
         columns("1 \"Common Name\"", "2 \"Scientific Name\"", "a tab")},
        {"libreoffice-semicolon.csv", "--csv", false,
         ansi + columns("1 \"Common Name\"", "2 \"Scientific Name\"", "';'")},
        {"libreoffice-utf8.csv", "--csv", true, ""},
        {"jq-extra-keys.json", "--json", true, keys + "; ignored: \"height\"\n"},
        {"excel-ansi.csv", "--csv", false, ansi},
        {"excel-utf8.csv", "--csv", true,
         columns("2 \" COMMON NAME\"", "1 \"scientific name \"", "','",
                 "; 1 other column ignored")},
        {"excel-unicode.txt", "--csv", true,
         columns("1 \"Common Name\"", "2 \"Scientific Name\"", "a tab")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Copied into the test's own folder under its bare name, so that the messages name the
        // file without a path. copy_file throws when the target exists, so each copy has to be
        // removed before the same name is used again.
        std::filesystem::copy_file(gFixtures / c.file, c.file);
        // The code page decides which bytes end up in the database, not how the file is decoded: a
        // UTF-8 file read under 1252 would be converted. Wide cases use 65001 since their last
        // plant cannot be stored in 1252.
        const RunResult r =
            RunExe({"--codepage", c.wide ? "65001" : "1252", "import", c.format, c.file, "g.db"});
        EXPECT_EQ(r.code, OUTCOME_SOUND) << r.err;
        // The prefix goes before each line of the notes, and the summary line about g.db comes
        // after them, under the name of the output instead of the input.
        std::string expected = PrefixLines("plantdb: " + std::string(c.file) + ": ", c.notes);
        const Records plants = FixturePlants(c.wide);
        expected += "plantdb: g.db: " + std::to_string(plants.size()) + " records imported from " +
                    c.file + "\n";
        EXPECT_EQ(r.err, expected);
        // The count in the message says nothing about the names themselves, so the bytes are
        // compared with those expected for the same plants in the same order.
        EXPECT_TRUE(ReadFileBytes("g.db") == ExpectedDatabase(plants));
        std::filesystem::remove("g.db");
        std::filesystem::remove(c.file);
    }
    // The same plants saved as a workbook, not as CSV, in any format asked.
    for (const char* file : {"libreoffice.xlsx", "libreoffice.xls"}) {
        // Runs all three formats because a workbook must be recognised by its content before any
        // format is parsed. Each one gets the same message, even with --csv already given.
        for (const char* format : FORMATS) {
            SCOPED_TRACE(std::string(file) + " " + FormatName(format));
            // The same file is copied three times in this loop, once per format, so the removal at
            // its end is needed for the next copy to succeed.
            std::filesystem::copy_file(gFixtures / file, file);
            // The format follows the file names here, while the cases above put it before them;
            // the command line takes both orders.
            std::vector<std::string> args = {"import", file, "g.db"};
            if (format)
                args.push_back(format);
            const RunResult r = RunExe(args);
            EXPECT_EQ(r.code, OUTCOME_DATA);
            EXPECT_EQ(r.err, "plantdb: " + std::string(file) +
                                 ": line 1: a spreadsheet workbook (.xlsx, .ods or .xls), not "
                                 "text; save it from the spreadsheet as CSV (CSV UTF-8, say) and "
                                 "import that with --csv\n");
            // The input being the sole entry proves more than the absence of g.db: no temporary
            // file of a half-done import is left either.
            EXPECT_EQ(FolderEntries(), std::vector<std::string>{file});
            std::filesystem::remove(file);
        }
    }
}

// Files as people make them when they merge lists or keep them in a sheet
// (see fixtures/remake.sh), read by the real executable, named and piped:
// what is no record is skipped and said, what mixes encodings is refused,
// and --dry-run says what it would write.
TEST_F(PlantDbTest, ImportTakesMergedListsAndSheetsAsPeopleMakeThem)
{
    const std::string mixed = "line 4: UTF-8 text, though line 2 is not UTF-8 (--encoding ansi "
                              "reads all of it in code page 1252; or save the file again in one "
                              "encoding)";
    // Ends in "from " because the loop below appends the name of the input, which differs between
    // the named and the piped run.
    const std::string threeRecords = "3 records imported from ";
    // Two UTF-8 lists one after the other, each with its header row, with
    // or without byte-order marks: the records both files hold, and what
    // is said of the second header row.
    const Records twoLists = {{"B\xC3\xA4rlauch", "Allium ursinum"},
                              {"Rose", "Rosa"},
                              {"L\xC3\xB6wenzahn", "Taraxacum officinale"}};
    const std::string twoListsHeader = "the header row again, skipped (line 4)";
    // One table for the named and the piped run, so no text in it may contain the file's name: the
    // loop puts the name in. The notes are listed in the order in which they are printed, which is
    // compared too.
    const struct {
        const char* file;
        std::vector<std::string> options; // after import, before the files
        int code;
        // Empty when no database should appear, which covers both the refusals and the dry run.
        // The check below relies on this.
        Records records;
        std::vector<std::string> notes; // each after "plantdb: INPUT: "
        // Takes three forms. With the word INPUT in it, the word is replaced by the input's name;
        // without it, the name is appended; and an empty string means that no line follows the
        // notes, as for a refused file.
        std::string last;               // the line after them, after "plantdb: "
    } cases[] = {
        {"merged-mixed.csv", {"--codepage", "1252", "--csv"}, OUTCOME_DATA, {}, {mixed}, ""},
        {"merged-mixed.csv",
         {"--codepage", "1252", "--csv", "--encoding", "ansi"},
         OUTCOME_SOUND,
         {{"B\xE4rlauch", "Allium ursinum"},
          {"Rose", "Rosa"},
          {"L\xC3\xB6wenzahn", "Taraxacum officinale"}},
         {},
         "g.db: " + threeRecords},
        {"merged-two-lists.csv",
         {"--codepage", "65001", "--csv"},
         OUTCOME_SOUND,
         twoLists,
         {twoListsHeader},
         "g.db: " + threeRecords},
        {"merged-two-bom.csv",
         {"--codepage", "65001", "--csv"},
         OUTCOME_SOUND,
         twoLists,
         {twoListsHeader},
         "g.db: " + threeRecords},
        {"merged-two-lists.csv",
         {"--codepage", "65001", "--csv", "--dry-run"},
         OUTCOME_SOUND,
         {},
         {twoListsHeader},
         "g.db: 3 records would be imported from INPUT, as the program lays out records typed "
         "into a new list; nothing written (--dry-run)"},
        {"sheet-empty-rows.csv",
         {"--csv"},
         OUTCOME_SOUND,
         {{"Rose", "Rosa"}, {"Lily ", "Lilium"}},
         {"common names from column 1 \"Common Name\", scientific names from column 2 "
          "\"Scientific Name\", separated by ';'",
          "2 empty rows skipped (lines 3 and 5)",
          "1 name begins or ends with a space, kept as typed (line 4)"},
         "g.db: 2 records imported from "},
        {"sheet-empty-wide.csv",
         {"--csv"},
         OUTCOME_SOUND,
         {{"Rose", "Rosa"}},
         {"common names from column 1 \"Common Name\", scientific names from column 2 "
          "\"Scientific Name\", separated by ','; 1 other column ignored",
          "2 empty rows skipped (lines 2 and 4)"},
         "g.db: 1 record imported from "},
        {"sheet-snake-case.csv",
         {"--csv"},
         OUTCOME_SOUND,
         {{"Rose", "Rosa"}},
         {"common names from column 1 \"common_name\", scientific names from column 2 "
          "\"scientific_name\", separated by ','"},
         "g.db: 1 record imported from "},
        {"sheet-no-header.csv",
         {"--csv", "--no-header", "--columns", "2,1"},
         OUTCOME_SOUND,
         {{"Rosa", "Rose"}, {"Lilium", "Lily"}},
         {"no header row: common names from column 2, scientific names from column 1, "
          "separated by ','"},
         "g.db: 2 records imported from "},
        {"excel-sep-line.csv",
         {"--csv"},
         OUTCOME_SOUND,
         {{"Rose, red", "Rosa"}},
         {"common names from column 1 \"Common Name\", scientific names from column 2 "
          "\"Scientific Name\", separated by ';'"},
         "g.db: 1 record imported from "},
        {"merged-sep-lines.csv",
         {"--csv"},
         OUTCOME_SOUND,
         {{"Rose, red", "Rosa"}, {"Lily", "Lilium"}},
         {"common names from column 1 \"Common Name\", scientific names from column 2 "
          "\"Scientific Name\", separated by ';'",
          "the sep= line again, skipped (line 4)", "the header row again, skipped (line 5)"},
         "g.db: 2 records imported from "},
        {"spectrum-quote.csv",
         {"--codepage", "65001", "--csv"},
         OUTCOME_SOUND,
         {{"Pot 12\" rose", "37\xC2\xB0"
                            "36'37.8\"N"}},
         {},
         "g.db: 1 record imported from "},
        {"merged-two-lists.csv.gz",
         {"--csv"},
         OUTCOME_DATA,
         {},
         {"line 1: a file compressed with gzip (a .gz file, or a Gnumeric workbook), not text; "
          "unpack it first and import the CSV or listing it holds"},
         ""},
    };
    for (const auto& c : cases) {
        // One copy serves both runs, as the piped run reads the same file through standard input.
        // It is removed after the inner loop because some files occur in more than one case.
        std::filesystem::copy_file(gFixtures / c.file, c.file);
        for (const bool piped : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (piped ? " piped" : " named"));
            // What the messages call the input. A piped run must not mention the file, since the
            // program sees just "-".
            const std::string inputText = piped ? "standard input" : c.file;
            std::vector<std::string> args = {"import"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.insert(args.end(), {piped ? "-" : c.file, "g.db"});
            // The second argument of RunExe is the name of a file to connect to standard input,
            // empty for none. Run differs: it takes the input text itself.
            const RunResult r = RunExe(args, piped ? c.file : "");
            EXPECT_EQ(r.code, c.code);
            std::string expected;
            for (const std::string& note : c.notes)
                expected += "plantdb: " + inputText + ": " + note + "\n";
            std::string last = c.last;
            // For the dry run, "would be imported from INPUT, as the program" becomes "would be
            // imported from standard input, as the program" when piped. The 5 below is the length
            // of the word INPUT.
            const size_t input = last.find("INPUT");
            if (input != std::string::npos)
                last.replace(input, 5, inputText);
            else if (!last.empty())
                last += inputText;
            // A refused file has no closing line, so its stderr ends with the reason; adding a
            // bare "plantdb: " here would break the comparison.
            if (!last.empty())
                expected += "plantdb: " + last + "\n";
            EXPECT_EQ(r.err, expected);
            // A successful exit is not enough to expect a file: the dry run also ends in
            // OUTCOME_SOUND, and its empty records are what tells it apart. A real import of an
            // empty list therefore does not fit this table; such cases are in the test below.
            const bool written = c.code == OUTCOME_SOUND && !c.records.empty();
            EXPECT_EQ(std::filesystem::exists("g.db"), written);
            if (written) {
                // The records are compared just when a file is expected, as there is nothing to
                // read otherwise.
                EXPECT_TRUE(ReadFileBytes("g.db") == ExpectedDatabase(c.records));
            }
            // Needed between the named and the piped run, so that the second does not find the
            // database of the first. For cases that write nothing it does no harm: remove returns
            // false for a missing file instead of throwing.
            std::filesystem::remove("g.db");
        }
        std::filesystem::remove(c.file);
    }
}

// Lays out UTF-16 code units as bytes in the order asked. It adds no byte-order mark: a caller
// that wants one puts U+FEFF first in the text. Characters beyond U+FFFF need no care, because a
// u16string already holds them as two surrogate units.
static std::string Utf16(const std::u16string& text, bool bigEndian)
{
    std::string bytes;
    for (const char16_t unit : text) {
        const char high = char(unit >> 8), low = char(unit & 0xFF);
        // The braces select the constructor from a list of characters, so a zero byte is kept like
        // any other; parentheses would mean a count and a fill character. U+00E9 gives 00 E9 in
        // big-endian order and E9 00 in little-endian order.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// The counterpart of the refusals below: input that is untidy but has one exact reading must be
// taken. Each case is compared by the bytes of the database, while stderr is shown on failure but
// not checked.
TEST_F(PlantDbTest, ImportForgivesWhatLosesNothing)
{
    const std::string header = "Common Name,Scientific Name\r\n";
    std::string notes;
    // 1400 times three bytes makes 4200 bytes of notes. The literal is split before the letter a
    // because it is a hexadecimal digit and would otherwise be read as part of the escape \xA0.
    for (int i = 0; i < 1400; i++)
        notes += "\x82\xA0"
                 "a";
    // In the plain cases blank lines are skipped, but a line with just a name and a tab is a
    // record with an empty scientific name: "\nA\tB\n\r\n\nC\t\n\n" gives two records. Likewise in
    // CSV a bare "," is an empty row and is skipped, while the quoted pair "","" was typed on
    // purpose and is kept.
    const struct {
        // Put after the file names, and free to repeat: one case passes --csv twice. For the
        // header "id,Latin,Name", the columns "name,LATIN" and "3,2" mean the same, as names match
        // in any case and numbers count from 1: both give A as the common name and B as the
        // scientific one.
        std::vector<std::string> options;
        const char* codePage;
        // Held as a std::string because the UTF-16 inputs are full of zero bytes, which would cut
        // a C string short. Most inputs are plain literals and so cannot contain one.
        std::string input;
        // Differs from the input wherever a conversion happens: UTF-8 C3 A9 becomes E9 under 1252,
        // but stays C3 A9 when --encoding ansi says that the bytes are in 1252 already.
        Records records; // in the code page
    } cases[] = {
        {{}, "1252", "", {}},
        {{}, "1252", "A\tB\r\nC\\x09\tD", {{"A", "B"}, {"C\t", "D"}}},
        {{}, "1252", "\nA\tB\n\r\n\nC\t\n\n", {{"A", "B"}, {"C", ""}}},
        {{"--csv"}, "1252", "Common Name,Scientific Name", {}},
        {{"--csv", "--csv"}, "1252", "\r\n" + header + "A,B\r\n\r\n\n", {{"A", "B"}}},
        {{"--csv"},
         "1252",
         "\xEF\xBB\xBF"
         "Common Name,Scientific Name\nA,\"B\"\"\"\n\"\",\xC3\xA9",
         {{"A", "B\""}, {"", "\xE9"}}},
        {{"--csv"}, "1252", "\"Common Name\";\"Scientific Name\"\n\"A;a\";\"B\"\n", {{"A;a", "B"}}},
        {{"--json"}, "1252", "[]", {}},
        {{"--json"},
         "1252",
         "\xEF\xBB\xBF\n [ {\"scientificName\":\"S\\/x\" , \"commonName\":\"\\u00e9\\t\\b\\f\"} ] "
         "\n",
         {{"\xE9\t\b\f", "S/x"}}},
        {{"--json"},
         "65001",
         "[{\"commonName\": \"\\ud83c\\udf39\", \"scientificName\": \"\"}]",
         {{"\xF0\x9F\x8C\xB9", ""}}},
        {{"--json"},
         "1252",
         "[{\"commonName\": null, \"scientificName\": \"B\", \"x\": {\"y\": [1, -2.5e+3, true, "
         "false, null, \"s\", {}, []]}}]",
         {{"", "B"}}},
        {{"--json"},
         "1252",
         "{\"commonName\": \"A\", \"scientificName\": \"B\"}\n\n{\"commonName\": "
         "\"C\", \"scientificName\": \"D\"}",
         {{"A", "B"}, {"C", "D"}}},
        // UTF-16 with a mark of either order, and without one where asked.
        {{"--csv"},
         "65001",
         Utf16(u"\uFEFFCommon Name;Scientific Name\n\u00E9;\U0001F339", true),
         {{"\xC3\xA9", "\xF0\x9F\x8C\xB9"}}},
        {{"--csv", "--encoding", "utf-16"},
         "1252",
         Utf16(u"Common Name\tScientific Name\r\n\u0152\tb\r\n", false),
         {{"\x8C", "b"}}},
        // The ANSI code page by content, a sequence beyond U+10FFFF
        // included, and all of a file that mixes it with UTF-8 by the
        // option.
        {{"--csv"}, "1252", header + "A,x\r\nCaf\xE9,y\r\n", {{"A", "x"}, {"Caf\xE9", "y"}}},
        {{}, "1252", "\xF4\x90\x80\x80\tx\n", {{"\xF4\x90\x80\x80", "x"}}},
        {{"--csv", "--encoding", "ansi"},
         "1252",
         header + "B\xC3\xA4r,x\r\nCaf\xE9,y\r\n",
         {{"B\xC3\xA4r", "x"}, {"Caf\xE9", "y"}}},
        {{"--csv", "--encoding", "ansi"}, "1252", header + "\xC3\xA9,b\r\n", {{"\xC3\xA9", "b"}}},
        // Nothing at all is an empty list in every format.
        {{"--csv"}, "1252", "", {}},
        {{"--json"}, "1252", "\n", {}},
        // A quote inside a field that does not begin with one is a
        // character of it; a quoted empty row is a record.
        {{"--csv"},
         "65001",
         header + "12\" pot,37\xC2\xB0"
                  "36'37.8\"N\r\n\"\",\"\"\r\n",
         {{"12\" pot", "37\xC2\xB0"
                       "36'37.8\"N"},
          {"", ""}}},
        // Headers as scripts and spreadsheets spell them; Excel's line
        // that names the separator.
        {{"--csv"}, "1252", "common_name,scientific_name\nA,B\n", {{"A", "B"}}},
        {{"--csv"}, "1252", "Scientific-Name\tCommon-Name\nB\tA\n", {{"A", "B"}}},
        {{"--csv"}, "1252", "sep=;\r\nCommon Name;Scientific Name\r\nA,a;B\r\n", {{"A,a", "B"}}},
        {{"--csv"}, "1252", "sep=\t\nCommon Name\tScientific Name\nA;a\tB\n", {{"A;a", "B"}}},
        // The columns by name or number, and a CSV with no header row.
        {{"--csv", "--columns", "name,LATIN"}, "1252", "id,Latin,Name\n1,B,A\n", {{"A", "B"}}},
        {{"--csv", "--columns=3,2"}, "1252", "id,Latin,Name\n1,B,A\n", {{"A", "B"}}},
        {{"--csv", "--no-header"}, "1252", "A;B\nC;D\n", {{"A", "B"}, {"C", "D"}}},
        {{"--csv", "--no-header"}, "1252", ",\nA,B\n", {{"A", "B"}}},
        {{"--csv"}, "1252", "sep=;\r\n", {}},
        {{"--csv"}, "1252", "sep=\\t\nCommon Name\tScientific Name\nA,a\tB\n", {{"A,a", "B"}}},
        {{"--csv", "--no-header", "--columns", "3,1"},
         "1252",
         "\"B,b\",x,A\n\nD,y,C\n",
         {{"A", "B,b"}, {"C", "D"}}},
        // A number in a key that holds no name, however long.
        {{"--json"},
         "1252",
         "[{\"id\": " + std::string(71, '7') +
             ", \"commonName\": \"A\", \"scientificName\": \"B\"}]",
         {{"A", "B"}}},
        {{"--csv", "--encoding=utf-8"}, "1252", header + "\xC3\xA9,b\r\n", {{"\xE9", "b"}}},
        // Long notes in Shift-JIS, letters among the characters: no byte
        // below 0x40 breaks them into pieces, yet a piece of them never
        // ends inside a character.
        {{"--csv"},
         "932",
         "Common Name,Scientific Name,Notes\r\n\x83\x6F\x83\x89,Rosa," + notes + "\r\n",
         {{"\x83\x6F\x83\x89", "Rosa"}}},
    };
    for (const auto& c : cases) {
        // Shows just the first 60 bytes, enough to find the case without printing the long inputs
        // in full.
        SCOPED_TRACE(c.input.substr(0, 60));
        WriteText("in", c.input);
        std::vector<std::string> args = {"import", "--codepage", c.codePage, "in", "g.db"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = Run(args);
        EXPECT_EQ(r.code, OUTCOME_SOUND) << r.err;
        EXPECT_TRUE(ReadFileBytes("g.db") == ExpectedDatabase(c.records));
        // Without this a failed import could be compared with the database of the case before and
        // seem to pass. The input needs no removal, as each case writes "in" anew.
        std::filesystem::remove("g.db");
    }
}

// One input that import must refuse. The members after the message have defaults, so a short row
// in the table gives three values; a row that needs a later member has to fill in those before it,
// with "1252" or nullptr.
struct RefusalCase {
    const char* format;
    // Inputs with a NUL are built with an explicit length, for example std::string("C\0o\0m\0",
    // 6), because a plain literal would end at the first one. When such an input is edited, the
    // length has to change with it.
    std::string input;
    std::string message; // after "plantdb: in: "
    const char* codePage = "1252";
    // Null leaves the option out, which lets the content decide the encoding. That is a case of
    // its own: the same bad byte gets a different message when utf-8 was asked for.
    const char* encoding = nullptr;
    // Passed on as one argument, COMMON,SCIENTIFIC, or left out when null so that the columns are
    // found by the standard header names.
    const char* columns = nullptr;
    bool noHeader = false;
};

// Checks the exit code, the exact message and the folder for each case. The full text matters
// because it is all that a user has for finding the place in the file and the option that would
// read it.
TEST_F(PlantDbTest, ImportRefusesWhatADatabaseCannotHoldExactly)
{
    const std::string header = "Common Name,Scientific Name\r\n";
    const std::string record = "{\"commonName\": \"A\", \"scientificName\": \"B\"}";
    // Expected when neither name is found, where the separator itself is in doubt, so the message
    // lists all three. When one of the names is found, the message names the missing column and
    // continues with byName instead.
    const std::string noColumns = " has no column \"Common Name\" and \"Scientific Name\", "
                                  "separated by ',', ';' or a tab";
    const std::string byName = " (the columns are found by these names, in any case and spacing, "
                               "with '_' or '-' for a space; --columns names others)";
    // The two names have one comma between them and 255 more are added, so the row has 257 fields,
    // one above the limit of 256.
    std::string wideHeader = "Common Name,Scientific Name";
    for (int i = 0; i < 255; i++)
        wideHeader += ",";
    const std::string pandasHint = ", as pandas' to_json() writes a table by columns; import reads "
                                   "one object a record, as to_json(orient=\"records\") writes";
    std::string tooMany;
    // Counts up to and including DENSE_CAPACITY, so there is one record too many. The expected
    // message spells out 7352 and 7351 as text, so a change of the constant also has to be made
    // there.
    for (uint32_t i = 0; i <= DENSE_CAPACITY; i++)
        tooMany += "C\tS\n";
    std::string twentyTwoPlants;
    // 22 characters of three bytes are 66 bytes, the first multiple of three above 63. The 21 used
    // in the round trip still fit.
    for (int i = 0; i < 22; i++)
        twentyTwoPlants += "\xE6\xA4\x8D";
    std::string deep;
    // 33 brackets exceed the depth of 32 by themselves, so the case holds whether or not the array
    // and object around them are counted.
    for (int i = 0; i < 33; i++)
        deep += "[";
    // The sizes in the table are chosen against the limits: 64 bytes is one over a name's 63, 300
    // passes the 256 allowed for a field or key while being read, and 70000 passes the 65536 for a
    // row or record. "A" with 300 commas has 301 fields but is short enough as a row, so it gets
    // the message about fields.
    const RefusalCase cases[] = {
        {nullptr, "Rose\n", "line 1: no tab between the common and the scientific name"},
        {nullptr, "A\tB\nRose\tRosa\tx\n", "line 2: a second tab (a tab in a name is written \\t)"},
        {nullptr, "A\\qB\tC\n",
         "line 1: unknown escape \\q (a backslash in a name is written \\\\)"},
        {nullptr, "A\\x4\tB\n", "line 1: \\x needs two hexadecimal digits"},
        {nullptr, "A\tB\\\n", "line 1: a backslash ends the line"},
        {nullptr, "A\tB\\", "line 1: a backslash ends the line"},
        // Another format than the one asked for.
        {nullptr, "Common Name\tScientific Name\r\nA\tB\r\n",
         "line 1: a header row, which plain input does not have (the input is tab-separated "
         "CSV with a header row: --csv reads it)"},
        {nullptr, header + "A,B\r\n",
         "line 1: no tab between the common and the scientific name (the input looks like CSV: "
         "--csv reads it)"},
        {nullptr, "[" + record + "]",
         "line 1: no tab between the common and the scientific name (the input looks like "
         "JSON: --json reads it)"},
        {"--csv", "[]",
         "line 1: the header row \"[]\"" + noColumns +
             " (the input looks like JSON: --json reads it)"},
        {"--json", "Common Name;Scientific Name\n",
         "line 1: expected '[' to start the array of records, or '{' to start a record of JSON "
         "Lines (the input looks like CSV: --csv reads it)"},
        // CSV.
        {"--csv", "Name,Latin\r\nA,B\r\n", "line 1: the header row \"Name,Latin\"" + noColumns},
        {"--csv", "Comon Name;Scientific Name\r\nA;B\r\n",
         "line 1: the header row \"Comon Name;Scientific Name\" has no column \"Common Name\"" +
             byName},
        // A message shows the control characters of the input as escapes.
        {"--csv", "\"Common Name\"\t\"Scientific\x1B[2J_Name\"\r\n",
         "line 1: the header row \"\"Common Name\"\\t\"Scientific\\x1B[2J_Name\"\" has no "
         "column \"Scientific Name\"" +
             byName},
        // Line ends of a carriage return alone.
        {"--csv", "Common Name,Scientific Name\rRose,Rosa\r",
         "line 1: a carriage return without a line feed (lines that end in CR alone, or in CR CR "
         "LF, run together); save the file again with LF or CRLF line ends (CSV UTF-8, say)"},
        {"--csv", "Common Name,Scientific Name\r\r\nRose,Rosa\r\r\n",
         "line 1: a carriage return without a line feed (lines that end in CR alone, or in CR CR "
         "LF, run together); save the file again with LF or CRLF line ends (CSV UTF-8, say)"},
        {nullptr, "Rose\tRosa\rLily\tLilium\r",
         "line 1: a carriage return inside the line (lines end in LF or CRLF, and a carriage "
         "return in a name is written \\r)"},
        {"--csv", "Common Name,common name,Scientific Name\r\n",
         "line 1: the header row has two columns of common names"},
        {"--csv", "Scientific Name,Common Name,scientific_name\r\n",
         "line 1: the header row has two columns of scientific names"},
        // Over a limit: the limit and the count, whatever else the row holds.
        {"--csv", wideHeader + "\r\nA,B\r\n",
         "line 1: the header row has 257 fields separated by ','; a row may have at most 256"},
        {"--csv", "sep=|\r\nCommon Name|Scientific Name\r\n",
         "line 1: \"sep=|\" names a separator that import does not read; it reads ',', ';' or a "
         "tab"},
        // The columns asked for, where the input does not have them.
        {"--csv", header + "A,B\r\n",
         "line 1: the header row \"Common Name,Scientific Name\" has "
         "no column \"Latin\" (--columns)",
         "1252", nullptr, "Common Name,Latin"},
        {"--csv", header + "A,B\r\n",
         "line 1: the header row \"Common Name,Scientific Name\" has "
         "2 fields, and --columns asks for column 3",
         "1252", nullptr, "1,3"},
        {"--csv", "Scientific Name,Common Name\r\n",
         "line 1: the header row has one column \"Scientific Name\" for both names (--columns)",
         "1252", nullptr, "1,scientific name"},
        {"--csv", "Rose\r\nLily\r\n",
         "line 1: the first row has 1 field separated by ',', ';' or a tab, where the names are "
         "taken from columns up to 2",
         "1252", nullptr, nullptr, true},
        {"--csv", std::string(300, 'a') + ",b\r\n",
         "line 1: the common name is longer than 256 bytes; a name holds at most 63", "1252",
         nullptr, nullptr, true},
        {"--csv", "Name,name\r\nA,B\r\n",
         "line 1: the header row has two columns \"Name\" "
         "(--columns)",
         "1252", nullptr, "Name,2"},
        {"--csv", "\"Common Name,Scientific Name\r\n",
         "line 1: a quoted field of the header row is not closed"},
        {"--csv", "\"Rose,Rosa\r\n", "line 1: a quoted field of the first row is not closed",
         "1252", nullptr, nullptr, true},
        {"--csv", header + "A,B,C\r\n",
         "line 2: 3 fields where the header row has 2 (a name that holds ',' is quoted)"},
        {"--csv", header + "A;B\r\n",
         "line 2: 1 field where the header row has 2, separated by ',', and this row by ';'"},
        {"--csv", header + "\"A\";\"B\"\r\n",
         "line 2: ';' after a quoted field, where the header row is separated by ','"},
        {"--csv", header + "\"A,B\r\n", "line 2: a quoted field is not closed"},
        {"--csv", header + "\"A\"x,B\r\n", "line 2: text after the closing quote of a field"},
        {"--csv", header + "A\rB,C\r\n", "line 2: a carriage return outside quotes"},
        // JSON.
        {"--json", "[" + record + ",]", "line 1: expected '{' to start a record"},
        {"--json", "[" + record, "line 1: expected ',' or ']' after a record"},
        {"--json", "[\n{\"commonName\": \"A\"}]", "line 2: a record without \"scientificName\""},
        {"--json", "[{}]",
         "line 1: a record without \"commonName\" (import reads one object a record, with both "
         "names, as pandas' to_json(orient=\"records\") writes)"},
        // pandas' layouts other than records.
        {"--json", "{\"Common Name\":{\"0\":\"A\"},\"Scientific Name\":{\"0\":\"B\"}}",
         "line 1: the value of \"Common Name\" is an object" + pandasHint},
        {"--json", "{\"Common Name\":[\"A\"],\"Scientific Name\":[\"B\"]}",
         "line 1: the value of \"Common Name\" is an array" + pandasHint},
        {"--json", "[[\"A\",\"B\"]]",
         "line 1: a record that is an array, as pandas' to_json(orient=\"values\") writes rows; "
         "import reads one object a record, as to_json(orient=\"records\") writes"},
        {"--json", "[{\"commonName\": " + std::string(71, '1') + ", \"scientificName\": \"B\"}]",
         "line 1: the value of \"commonName\" is not a string or null"},
        {"--json", "[{\"commonName\": \"A\", \"commonName\": \"B\"}]",
         "line 1: the key \"commonName\" twice"},
        {"--json", "[{\"commonName\": \"A\", \"Common Name\": \"B\"}]",
         "line 1: two keys for the common name, \"commonName\" and \"Common Name\""},
        {"--json", "[{\"commonName\": 5, \"scientificName\": \"B\"}]",
         "line 1: the value of \"commonName\" is not a string or null"},
        {"--json", "[{\"commonName\": \"\\ud800x\", \"scientificName\": \"B\"}]",
         "line 1: a surrogate of UTF-16 that is not in a pair"},
        {"--json", "[{\"commonName\": \"\\udc00\", \"scientificName\": \"B\"}]",
         "line 1: a surrogate of UTF-16 that is not in a pair", "65001"},
        {"--json", "[{\"commonName\": \"\\u00g9\", \"scientificName\": \"B\"}]",
         "line 1: \\u needs four hexadecimal digits"},
        {"--json", "[{\"commonName\": \"\\q\", \"scientificName\": \"B\"}]",
         "line 1: an unknown escape in a string"},
        {"--json", "[{\"commonName\": \"A\nB\", \"scientificName\": \"B\"}]",
         "line 1: a string is not closed on its line"},
        {"--json", "[{\"commonName\": \"A\tB\", \"scientificName\": \"B\"}]",
         "line 1: a control character in a string, where JSON asks for an escape"},
        {"--json", "[{\"x\": " + deep, "line 1: values nested deeper than 32"},
        {"--json", "[{\"x\": tru}]", "line 1: expected a value"},
        {"--json", "[] x", "line 1: text after the closing ']'"},
        // Encodings.
        {"--csv", header + "\xE9,b\r\n", "line 2: bytes that are not UTF-8", "65001"},
        {"--csv", header + "A,B,C\r\n\xE9,b\r\n",
         "line 2: 3 fields where the header row has 2 (a name that holds ',' is quoted)", "65001"},
        {"--csv", header + "\xE9,b\r\n",
         "line 2: bytes that are not UTF-8, where --encoding utf-8 was asked for (without it, they "
         "are read in code page 1252)",
         "1252", "utf-8"},
        {nullptr, "Oak\xE0\x81\x81\tQuercus\n", "line 1: bytes that are not UTF-8", "65001"},
        {"--csv", "\xEF\xBB\xBF" + header + "A,B\r\n" + header + "\xE9,b\r\n",
         "line 4: bytes that are not UTF-8, though the input opens with a UTF-8 byte-order mark "
         "(a file in another encoding put after one in UTF-8?); save it again in one encoding"},
        {"--csv", header + "A,B\r\n",
         "line 1: no NUL byte in the first bytes, which UTF-16 text has in every ASCII letter, "
         "digit and separator: the input is not UTF-16 (without --encoding, a byte-order mark or "
         "the bytes themselves decide)",
         "1252", "utf-16"},
        // Lines of UTF-8 among lines that are not, either way round.
        {"--csv", header + "L\xC3\xB6wenzahn,Taraxacum\r\nB\xE4rlauch,Allium\r\n",
         "line 3: bytes that are not UTF-8, though line 2 is UTF-8 (--encoding ansi reads all of "
         "it in code page 1252; or save the file again in one encoding)"},
        {"--csv", header + "B\xE4r L\xC3\xB6we,Allium\r\n",
         "line 2: UTF-8 and bytes that are not UTF-8 (--encoding ansi reads all of it in code page "
         "1252; or save the file again in one encoding)"},
        {"--csv", header + "B\xE4rlauch,Allium\r\nA,B\r\nL\xC3\xB6wenzahn,Taraxacum\r\n",
         "line 4: UTF-8 text, though line 2 is not UTF-8 (--encoding ansi reads all of it in code "
         "page 1252; or save the file again in one encoding)"},
        // Files that are no text.
        {"--csv", std::string("\x1F\x8B\x08\x00", 4),
         "line 1: a file compressed with gzip (a .gz file, or a Gnumeric workbook), not text; "
         "unpack it first and import the CSV or listing it holds"},
        {nullptr, std::string("tseK\x4D\0\0\0\0\0\0\0", 12),
         "line 1: a Kestova database, not a listing; plantdb salvage or plantdb compact writes its "
         "records to a new database, and plantdb list prints them"},
        {"--csv", std::string("C\0o\0m\0", 6),
         "line 1: a NUL byte: the input looks like UTF-16 without a byte-order mark "
         "(--encoding utf-16 reads it)"},
        {"--csv", std::string("\xFF\xFEX\0\0\0", 6),
         "line 1: a NUL character, which text does not hold"},
        {"--csv", std::string("\xFF\xFEX\0\n\0\x00\xDCY\0", 10),
         "line 2: a UTF-16 surrogate that is not in a pair"},
        {"--csv", std::string("\xFF\xFEX\0Y", 5),
         "line 1: the input ends inside a UTF-16 character"},
        {"--csv", "\xEF\xBB\xBF" + header,
         "line 1: a UTF-8 byte-order mark, where --encoding ansi "
         "was asked for",
         "1252", "ansi"},
        {"--csv", "\xFF\xFE",
         "line 1: a UTF-16 byte-order mark, where --encoding utf-8 was "
         "asked for",
         "1252", "utf-8"},
        // What no record needs is refused before it is held.
        {"--csv", header + std::string(300, 'a') + ",b\r\n",
         "line 2: the common name is longer than 256 bytes; a name holds at most 63"},
        {"--csv", "Common Name,Scientific Name,Notes\n\na,b," + std::string(70000, 'x'),
         "line 3: a row longer than 65536 bytes, more than any record needs"},
        {"--csv", header + "A" + std::string(70000, ','),
         "line 2: a row longer than 65536 bytes, more than any record needs"},
        {"--csv", header + "A" + std::string(300, ','),
         "line 2: 301 fields where the header row has 2 (a name that holds ',' is quoted)"},
        {"--csv", std::string(70000, ','),
         "line 1: the header row is longer than 65536 bytes, more than any header needs"},
        {"--csv", std::string(70000, ','),
         "line 1: the first row is longer than 65536 bytes, more than any record needs", "1252",
         nullptr, nullptr, true},
        {nullptr, std::string(70000, 'a'),
         "line 1: longer than 65536 bytes, more than any record needs"},
        {"--json", "[{\"commonName\": \"" + std::string(300, 'a') + "\"}]",
         "line 1: the value of \"commonName\" is longer than 256 bytes; a name holds at most 63"},
        {"--json", "[{\"" + std::string(300, 'k') + "\": 1}]",
         "line 1: a key longer than 256 bytes"},
        {"--json", "[{\"notes\": \"" + std::string(70000, 'x') + "\"}]",
         "line 1: a record longer than 65536 bytes, more than any record needs"},
        // Names that parse, but that the program could not have stored.
        {nullptr, "\xE6\xA4\x8D\tB\n",
         "line 1: the common name of record 1 holds \"\xE6\xA4\x8D\" (U+690D), which code page "
         "1252 lacks"},
        {nullptr, "A\t\xC2\x80\n",
         "line 1: the scientific name of record 1 holds U+0080, which code page 1252 lacks"},
        {nullptr, "A\tB\nC\ta\\x00b\n",
         "line 2: the scientific name of record 2 holds a NUL, which would end it in the file"},
        {"--json", "[" + record + ",\n{\"commonName\": \"\\u0000\", \"scientificName\": \"\"}]",
         "line 2: the common name of record 2 holds a NUL, which would end it in the file"},
        {"--csv", header + "\"a\nb\",c\r\n\xE6\xA4\x8D,x\r\n",
         "line 4: the common name of record 2 holds \"\xE6\xA4\x8D\" (U+690D), which code page "
         "1252 lacks"},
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
        // The options go in only when a case sets them, because a default value passed explicitly
        // could change the message, as it does for --encoding.
        if (c.encoding)
            args.insert(args.end(), {"--encoding", c.encoding});
        if (c.columns)
            args.insert(args.end(), {"--columns", c.columns});
        if (c.noHeader)
            args.push_back("--no-header");
        const RunResult r = Run(args);
        EXPECT_EQ(r.code, OUTCOME_DATA);
        // The message about too many records concerns the file as a whole and has no line, so it
        // reads "plantdb: in holds 7352 records" without the "in: " prefix. Calling rfind with
        // position 0 tests just the start of the string.
        const bool whole = c.message.rfind("in holds", 0) == 0;
        EXPECT_EQ(r.err, "plantdb: " + std::string(whole ? "" : "in: ") + c.message + "\n");
        // Nothing but the input may remain: neither a database nor a partial one, even when the
        // fault comes after records that were fine.
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"in"});
    }
    // Standard input is not read twice, so a mix is refused there.
    std::filesystem::remove("in");
    const RunResult mixed = Run({"import", "--csv", "-", "g.db"}, header + "\xC3\xA4,x\r\n\xE9,y");
    EXPECT_EQ(mixed.code, OUTCOME_DATA);
    EXPECT_EQ(mixed.err, "plantdb: standard input: line 3: bytes that are not UTF-8, though line 2 "
                         "is UTF-8 (--encoding ansi reads all of it in code page 1252; or save "
                         "the file again in one encoding)\n");
    // The input of the last case was removed above, so an empty folder shows that the piped run
    // created nothing.
    EXPECT_TRUE(FolderEntries().empty());
}

TEST_F(PlantDbTest, ImportOfAMissingInputWritesNothing)
{
    const RunResult r = Run({"import", "missing", "g.db"});
    EXPECT_EQ(r.code, OUTCOME_NO_INPUT);
    EXPECT_EQ(r.err, "plantdb: cannot open missing: No such file or directory\n");
    EXPECT_TRUE(FolderEntries().empty());
}

// The options that say how import reads a CSV: refused where they name no
// two columns or do not go with the command, before anything is read.
TEST_F(PlantDbTest, ImportColumnOptionsThatCannotWorkAreRefused)
{
    // Shared by the cases whose value does not split into exactly two non-empty parts: one name,
    // three names, and an empty first one.
    const std::string columns = "--columns takes COMMON,SCIENTIFIC: the two columns that hold "
                                "the names, each by its header name or its number from 1";
    // The test creates no input file, so getting OUTCOME_USAGE instead of OUTCOME_NO_INPUT shows
    // that the options are checked first. "Latin name,latin_name" is refused like "2,2", since the
    // two spellings match the same header; 0 and 257 lie just outside the range of 1 to 256.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"import", "--csv", "--columns", "Name", "in", "b.db"}, columns},
        {{"import", "--csv", "--columns=a,b,c", "in", "b.db"}, columns},
        {{"import", "--csv", "--columns", ",b", "in", "b.db"}, columns},
        {{"import", "--csv", "in", "b.db", "--columns"}, "--columns needs COMMON,SCIENTIFIC"},
        {{"import", "--csv", "--columns", "0,2", "in", "b.db"},
         "--columns: column 0 does not exist; columns are numbered from 1 to 256"},
        {{"import", "--csv", "--columns", "2,257", "in", "b.db"},
         "--columns: column 257 does not exist; columns are numbered from 1 to 256"},
        {{"import", "--csv", "--columns", "2,2", "in", "b.db"},
         "--columns names the same column for both names"},
        {{"import", "--csv", "--columns", "Latin name,latin_name", "in", "b.db"},
         "--columns names the same column for both names"},
        {{"import", "--csv", "--no-header", "--columns", "Name,2", "in", "b.db"},
         "with --no-header there are no header names: --columns takes the columns' numbers, "
         "from 1"},
        {{"import", "--json", "--no-header", "in", "b.db"},
         "--columns and --no-header apply to import --csv only"},
        {{"import", "--columns", "1,2", "in", "b.db"},
         "--columns and --no-header apply to import --csv only"},
        {{"list", "--csv", "--no-header"}, "--columns and --no-header apply to import only"},
        {{"salvage", "--dry-run", "a.db", "b.db"}, "--dry-run applies to import only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.code, OUTCOME_USAGE);
        // Usage errors end with the hint about --help, which the refusals of input above do not
        // have, so the complete text also tells the two kinds apart.
        EXPECT_EQ(r.err,
                  "plantdb: " + c.message + "\nTry 'plantdb --help' for more information.\n");
    }
}
