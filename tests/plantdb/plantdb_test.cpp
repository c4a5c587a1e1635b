// list and check: what they print for each state of a file, in each
// format and code page, and how they fail.
#include <gtest/gtest.h>

#include <cstdio>

#include "codepage/codepage.h"
#include "database.h"
#include "plantdb.h"
#include "plantdb_fixture.h"

namespace fs = std::filesystem;
using namespace image;

// A database of one record whose common name is `common`.
static Bytes OneRecord(const std::string& common, const std::string& scientific = "x")
{
    return MakeDatabase({{common, scientific}});
}

// One state of a file, as each command that reads it sees it.
struct StateCase {
    const char* name;
    Bytes bytes;
    // In the cases with two kinds of damage the lower code wins: a name without its NUL (5) before
    // a bad link (4) gives 4, and a bad magic (2) before an overlapping link gives 2.
    int code;                        // of check and list
    std::vector<std::string> damage; // each after "p.db: corrupt: ", in order
    std::string check;               // what check prints after the damage, each line after "p.db: "
    std::string list;                // stdout of list; its stderr is the damage
    // A name without its NUL is kept as its first 63 bytes, so that the 64th can hold the NUL in
    // the new file.
    Records kept;                    // salvage writes exactly these
    std::string salvaged;            // what salvage says between the damage and its last line
    std::string closing;             // the end of that last line
};

// Each case writes its bytes to p.db, takes them through check, list and salvage, then reads the
// salvaged file back. The texts are compared whole, so a changed word, offset or count in a
// message fails here. A new state needs one entry with all nine fields, in the order of StateCase.
TEST_F(PlantDbTest, EachStateAsCheckListAndSalvageSeeIt)
{
    // Offsets follow from the layout: the head is at 77 and nodes are 16528 apart, so record 2 is
    // at 77 + 2 * 16528 = 33133. A link is counted from its own node, so 1000000 from there points
    // far past the region's 1000000 bytes.
    const std::string lost = "record 2 at offset 33133 links outside the region (link 1000000)";
    // Within a node the common name starts at byte 8 and takes 64 bytes, so the scientific name
    // starts at 72: 16605 + 72 = 16677.
    const std::string unterminated =
        "the scientific name of record 1 at offset 16677 has no NUL within its 64 bytes";
    // A node fills 136 bytes (8, then two names of 64), so a smaller link would put the next node
    // on top of this one.
    const std::string fifthOverlaps =
        "record 5 at offset 82717 has a link that overlaps its node (link 135 < 136)";
    const std::string noDamage = ", which has no damage";
    const std::string noRecord = ", which holds no record";
    const std::string leftBehind = "; the damage above is left behind";
    // The text names the node that holds the link, then where the link leads: 33133 + 16528 =
    // 49661. Such an add is no damage, and the case that uses this text expects code 0.
    const std::string unfinished = "an unfinished add: the link of record 2 at offset 33133 leads "
                                   "to a node of zeros at offset 49661, which holds no record";
    const Records one = NumberedRecords(1), two = NumberedRecords(2), three = NumberedRecords(3),
                  five = NumberedRecords(5);
    // The room counts whole nodes of 136 bytes, not the 16528 between the program's own: (1000000
    // - 77) / 136 gives 7352, and the head takes one, which leaves 7351 in an empty file. Three
    // records in the program's layout leave 7348.
    const StateCase cases[] = {
        {"zero-byte file",
         Bytes(),
         0,
         {},
         "new (never initialised); room for 7351 more records\n",
         "",
         {},
         "",
         noRecord},
        {"magic zero, later bytes set",
         [] {
             Bytes b = MakeDatabase(NumberedRecords(1));
             Put32(b, MAGIC_FIELD, 0);
             return b;
         }(),
         0,
         {},
         "new (never initialised); room for 7350 more records\n"
         "a chain of 1 record behind a header that was never initialised\n",
         "",
         one,
         "a chain of 1 record behind a header that was never initialised; it is kept\n",
         noDamage},
        {"initialised, empty",
         MakeDatabase({}),
         0,
         {},
         "initialised, empty; room for 7351 more records\n",
         "",
         {},
         "",
         noRecord},
        // A first add killed between its steps: the head in use, firstNode
        // still 0. No record was ever typed into it.
        {"head at 77 in use with link 0 behind firstNode 0",
         FirstNodeZero(HeadOnly(HEAD, 1, 0)),
         0,
         {},
         "initialised, empty; room for 7351 more records\n",
         "",
         {},
         "",
         noRecord},
        {"three records",
         MakeDatabase(three),
         0,
         {},
         "holding 3 records; room for 7348 more records\n",
         "C1\tS1\nC2\tS2\nC3\tS3\n",
         three,
         "",
         noDamage},
        {"file ends with the last node",
         [] {
             Bytes b = MakeDatabase(NumberedRecords(2));
             // Cut right after record 2, at 33133 + 136 = 33269 bytes. A file shorter than the
             // region is no damage here, and check still counts the room of the full region.
             b.resize(RecordAt(2) + NODE_USED);
             return b;
         }(),
         0,
         {},
         "holding 2 records; room for 7349 more records\n",
         "C1\tS1\nC2\tS2\n",
         two,
         "",
         noDamage},
        {"foreign stride",
         ForeignLayoutDatabase(),
         0,
         {},
         "holding 2 records; room for 7342 more records\n",
         "Near\tN\nFar\tF\n",
         Records{{"Near", "N"}, {"Far", "F"}},
         "",
         noDamage},
        {"as many records as the program's layout holds",
         MakeDatabase(NumberedRecords(CAPACITY)),
         0,
         {},
         "holding 60 records; room for 7291 more records\n",
         [] {
             // Built from the same records as the file. Sixty is the limit of the layout: record
             // 60 starts at 77 + 60 * 16528 = 991757, and a 61st would start at 1008285, outside
             // the region.
             std::string text;
             for (const Record& r : NumberedRecords(CAPACITY))
                 text += r.first + "\t" + r.second + "\n";
             return text;
         }(),
         NumberedRecords(CAPACITY),
         "",
         noDamage},
        {"head in use with link 0",
         HeadOnly(HEAD, 1, 0),
         0,
         {},
         "holding 1 record; room for 7351 more records\n",
         "\t\n",
         Records{{"", ""}},
         "",
         noDamage},
        {"63-byte names with their NUL in the last byte",
         MakeDatabase({{std::string(63, 'C'), std::string(63, 'S')}}),
         0,
         {},
         "holding 1 record; room for 7350 more records\n",
         std::string(63, 'C') + "\t" + std::string(63, 'S') + "\n",
         Records{{std::string(63, 'C'), std::string(63, 'S')}},
         "",
         noDamage},
        // The link reached the disk and the node did not: what a power cut
        // can leave of an add that never returned.
        {"an unfinished add after two records",
         UnfinishedAdd(MakeDatabase(two), 2),
         0,
         {},
         "holding 2 records; room for 7349 more records\n" + unfinished +
             "; the program's next add takes its place\n",
         "C1\tS1\nC2\tS2\n",
         two,
         unfinished + "; it is left out\n",
         noDamage},
        {"an unfinished first add",
         UnfinishedAdd(MakeDatabase({}), 0),
         0,
         {},
         "initialised, empty; room for 7351 more records\n"
         "an unfinished add: the link of the head node at offset 77 leads to a node of zeros at "
         "offset 16605, which holds no record; the program's next add takes its place\n",
         "",
         {},
         "an unfinished add: the link of the head node at offset 77 leads to a node of zeros at "
         "offset 16605, which holds no record; it is left out\n",
         noRecord},
        // The program writes such a header over a bad magic, and its next
        // add follows the old chain: the records are there for the taking.
        {"a rewritten header",
         FirstNodeZero(MakeDatabase(three)),
         0,
         {},
         "initialised, empty; room for 7348 more records\n"
         "a chain of 3 records behind a rewritten header\n",
         "",
         three,
         "a chain of 3 records behind a rewritten header; it is kept\n",
         noDamage},
        {"a rewritten header before a broken chain",
         BrokenChainBehindRewrittenHeader(),
         4,
         {"behind a rewritten header, " + fifthOverlaps},
         "a chain of 5 records behind a rewritten header, as far as its links hold\n",
         "",
         five,
         "a chain of 5 records behind a rewritten header, as far as its links hold; it is kept\n",
         leftBehind},
        {"bad magic",
         BadMagic(MakeDatabase(one)),
         2,
         {"bad magic 41 42 43 44 (neither zero nor \"tseK\")"},
         "a chain of 1 record behind the bad magic\n",
         "",
         one,
         "a chain of 1 record behind the bad magic; it is kept\n",
         leftBehind},
        {"bad magic before a broken chain",
         BrokenChainBehindBadMagic(),
         2,
         {"bad magic 41 42 43 44 (neither zero nor \"tseK\")",
          "behind the bad magic, " + fifthOverlaps},
         "a chain of 5 records behind the bad magic, as far as its links hold\n",
         "",
         five,
         "a chain of 5 records behind the bad magic, as far as its links hold; it is kept\n",
         leftBehind},
        {"head not in use before a sound chain",
         SoundChainBehindHeadNotInUse(),
         3,
         {"the head node at offset 77 is not in use (inUse 0)"},
         "a chain of 5 records behind a head node that is not in use\n",
         "",
         five,
         "a chain of 5 records behind a head node that is not in use; it is kept\n",
         leftBehind},
        {"head inside the header",
         FirstNodeAt(MakeDatabase(one), 40),
         3,
         {"the head node at offset 40 lies outside the region"},
         "a chain of 1 record behind a head node that lies outside the region\n",
         "",
         one,
         "a chain of 1 record behind a head node that lies outside the region; it is kept\n",
         leftBehind},
        {"head too close to the end, nothing at 77",
         FirstNodeAt(MakeDatabase({}), 999865),
         3,
         {"the head node at offset 999865 lies outside the region"},
         "",
         "",
         {},
         "",
         leftBehind},
        {"link beyond the region",
         LinkOf(MakeDatabase(three), 2, MAP_SIZE),
         4,
         {lost},
         "2 records readable\n",
         "C1\tS1\nC2\tS2\n",
         two,
         "",
         leftBehind},
        {"link inside its node",
         LinkOf(MakeDatabase(three), 1, 100),
         4,
         {"record 1 at offset 16605 has a link that overlaps its node (link 100 < 136)"},
         "1 record readable\n",
         "C1\tS1\n",
         one,
         "",
         leftBehind},
        {"link shorter than a node",
         LinkOf(MakeDatabase(two), 1, NODE_USED - 1),
         4,
         {"record 1 at offset 16605 has a link that overlaps its node (link 135 < 136)"},
         "1 record readable\n",
         "C1\tS1\n",
         one,
         "",
         leftBehind},
        {"file longer than the region, node across its end",
         [] {
             // 999900 - 16605 = 983295, the link the message quotes. The node it leads to starts
             // inside the region but would end at 1000036.
             Bytes b = LinkOf(MakeDatabase(NumberedRecords(1)), 1, uint32_t(999900 - RecordAt(1)));
             // The file has to grow before PutNode, whose node runs past the region's end. Because
             // that node is whole in the file, the case shows that the region, not the file size,
             // sets the limit.
             b.resize(MAP_SIZE + 200);
             PutNode(b, 999900, 1, 0, "Beyond", "B");
             return b;
         }(),
         4,
         {"record 1 at offset 16605 links outside the region (link 983295)"},
         "1 record readable\n",
         "C1\tS1\n",
         one,
         "",
         leftBehind},
        {"name without its NUL",
         NameWithoutNul(MakeDatabase(two), 1, SCIENTIFIC_NAME, 'S'),
         5,
         {unterminated},
         "2 records readable\n",
         "C1\t" + std::string(63, 'S') + "\nC2\tS2\n",
         Records{{"C1", std::string(63, 'S')}, {"C2", "S2"}},
         "",
         leftBehind},
        {"common name without its NUL in the last record",
         NameWithoutNul(MakeDatabase(two), 2, COMMON_NAME, 'C'),
         5,
         {"the common name of record 2 at offset 33141 has no NUL within its 64 bytes"},
         "2 records readable\n",
         "C1\tS1\n" + std::string(63, 'C') + "\tS2\n",
         Records{{"C1", "S1"}, {std::string(63, 'C'), "S2"}},
         "",
         leftBehind},
        {"name without its NUL before a bad link",
         LinkOf(NameWithoutNul(MakeDatabase(three), 1, SCIENTIFIC_NAME, 'S'), 2, MAP_SIZE),
         4,
         {unterminated, lost},
         "2 records readable\n",
         "C1\t" + std::string(63, 'S') + "\nC2\tS2\n",
         Records{{"C1", std::string(63, 'S')}, {"C2", "S2"}},
         "",
         leftBehind},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes("p.db", c.bytes);
        std::string damage, listErr;
        for (const std::string& d : c.damage) {
            // check puts the damage on stdout; list puts it on stderr, where each line also begins
            // with the program's name. One list of damage therefore makes two texts.
            damage += "p.db: corrupt: " + d + "\n";
            listErr += "plantdb: p.db: corrupt: " + d + "\n";
        }

        const RunResult check = Run({"check", "p.db"});
        EXPECT_EQ(check.code, c.code);
        EXPECT_EQ(check.out, damage + PrefixLines("p.db: ", c.check));
        EXPECT_EQ(check.err, "");

        const RunResult list = Run({"list", "p.db"});
        EXPECT_EQ(list.code, c.code);
        EXPECT_EQ(list.out, c.list);
        EXPECT_EQ(list.err, listErr);

        const RunResult salvage = Run({"salvage", "p.db", "new.db"});
        // Salvage succeeds in every case here, even when it keeps 0 records: the code tells of the
        // new file, and the source's damage shows in stderr.
        EXPECT_EQ(salvage.code, OUTCOME_SOUND);
        EXPECT_EQ(salvage.out, "");
        // Three parts in order: the damage as list reports it, what else was found, and the count
        // with its closing. For three sound records this is one line: "plantdb: new.db: 3 records
        // kept from p.db, which has no damage".
        EXPECT_EQ(salvage.err, listErr + PrefixLines("plantdb: p.db: ", c.salvaged) +
                                   "plantdb: new.db: " + RecordsText(c.kept.size()) +
                                   " kept from p.db" + c.closing + "\n");
        EXPECT_TRUE(ReadFileBytes("new.db") == ExpectedDatabase(c.kept));
        // Unless a chain the header hides was kept, the new file shows what
        // the damaged one showed.
        if (c.salvaged.find("; it is kept\n") == std::string::npos) {
            // An unfinished add also fills `salvaged`, but its text ends in "left out", so those
            // cases are compared too. With a hidden chain list.out is empty while new.db has
            // records.
            EXPECT_EQ(Run({"list", "new.db"}).out, list.out);
        }
        EXPECT_EQ(Run({"check", "new.db"}).code, OUTCOME_SOUND);

        // Only read: not grown, not initialised, not repaired.
        EXPECT_TRUE(ReadFileBytes("p.db") == c.bytes);
        EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"new.db", "p.db"}));
        // Salvage needs a target that does not exist yet, so the next case cannot start with this
        // one's new.db in the folder.
        std::filesystem::remove("new.db");
    }
}

// A list given where a database belongs, as a user who mixes up list and
// import does: the damage line alone would send them to salvage.
TEST_F(PlantDbTest, ListAndCheckOfAListOfPlantsPointToImport)
{
    // `magic` is the first four bytes of the text in hex, as "Comm" gives 43 6F 6D 6D; a
    // byte-order mark takes the first three of them. `option` is empty where the expected hint
    // names no format.
    const struct {
        const char* name;
        std::string text;
        std::string magic;
        const char* option;
    } cases[] = {
        {"CSV that list wrote", "Common Name,Scientific Name\r\nRose,Rosa\r\n", "43 6F 6D 6D",
         " --csv"},
        {"semicolons, with a byte-order mark",
         "\xEF\xBB\xBF"
         "Common Name;Scientific Name\nRose;Rosa\n",
         "EF BB BF 43", " --csv"},
        {"JSON", "[{\"commonName\": \"Rose\", \"scientificName\": \"Rosa\"}]\n", "5B 7B 22 63",
         " --json"},
        {"plain", "Rose\tRosa\n", "52 6F 73 65", ""},
        // Longer than the bytes a database maps, with no line end or NUL in
        // them: the first line ends where those bytes do.
        {"one line longer than a database", std::string(1000001, 'R') + ",Rosa\n", "52 52 52 52",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText("p.txt", c.text);
        const std::string damage =
            "p.txt: corrupt: bad magic " + c.magic + " (neither zero nor \"tseK\")\n";
        const std::string hint =
            std::string("p.txt holds text, not a database; if it is a list of plants, plantdb "
                        "import") +
            c.option + " reads it into a new database\n";
        // The hint is a second line in the same stream as the damage: stdout for check, stderr for
        // list. The code stays that of a bad magic.
        const RunResult check = Run({"check", "p.txt"});
        EXPECT_EQ(check.code, OUTCOME_BAD_MAGIC);
        EXPECT_EQ(check.out, damage + hint);
        const RunResult list = Run({"list", "p.txt"});
        EXPECT_EQ(list.code, OUTCOME_BAD_MAGIC);
        EXPECT_EQ(list.out, "");
        EXPECT_EQ(list.err, "plantdb: " + damage + "plantdb: " + hint);
    }
    // Bytes that are no text get no such hint.
    WriteFileBytes("p.txt", {'P', 'K', 3, 4, 20, 0, 6, 0});
    EXPECT_EQ(Run({"check", "p.txt"}).out,
              "p.txt: corrupt: bad magic 50 4B 03 04 (neither zero nor \"tseK\")\n");
}

TEST_F(PlantDbTest, QuotesAndEscapesNamesInEachFormat)
{
    // Four records with hard names: quotes, a comma and a line break; a tab, a backslash and
    // control bytes; bytes that 1252 maps beyond ASCII; and a name that starts like a formula,
    // next to two bytes 1252 leaves undefined.
    WriteFileBytes("p.db", MakeDatabase({{"Rose, \"red\"", "Rosa\r\nrubra"},
                                         {"Tab\there\\", "ctl\x01\x1f\x7f"},
                                         {"\xE9t\xE9", "\x80"},
                                         {"=1+2", "c1\x81\x9D"}}));
    // Shows what is left of each format without records: nothing in plain text, a heading row in
    // CSV and [] in JSON.
    WriteFileBytes("empty.db", MakeDatabase({}));
    const struct {
        const char* format;
        const char* file;
        std::string expected;
    } cases[] = {
        {nullptr, "p.db",
         "Rose, \"red\"\tRosa\\r\\nrubra\n"
         "Tab\\there\\\\\tctl\\x01\\x1F\\x7F\n"
         "\xC3\xA9t\xC3\xA9\t\xE2\x82\xAC\n"
         "=1+2\tc1\\x81\\x9D\n"},
        {"--csv", "p.db",
         "Common Name,Scientific Name\r\n"
         "\"Rose, \"\"red\"\"\",\"Rosa\r\nrubra\"\r\n"
         "Tab\there\\,ctl\x01\x1f\x7f\r\n"
         "\xC3\xA9t\xC3\xA9,\xE2\x82\xAC\r\n"
         "=1+2,c1\xC2\x81\xC2\x9D\r\n"},
        {"--json", "p.db",
         "[\n"
         "  {\"commonName\": \"Rose, \\\"red\\\"\", \"scientificName\": \"Rosa\\r\\nrubra\"},\n"
         "  {\"commonName\": \"Tab\\there\\\\\", \"scientificName\": \"ctl\\u0001\\u001F\x7f\"},\n"
         "  {\"commonName\": \"\xC3\xA9t\xC3\xA9\", \"scientificName\": \"\xE2\x82\xAC\"},\n"
         "  {\"commonName\": \"=1+2\", \"scientificName\": \"c1\xC2\x81\xC2\x9D\"}\n"
         "]\n"},
        {nullptr, "empty.db", ""},
        {"--csv", "empty.db", "Common Name,Scientific Name\r\n"},
        {"--bom", "empty.db",
         "\xEF\xBB\xBF"
         "Common Name,Scientific Name\r\n"},
        {"--json", "empty.db", "[]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format ? c.format : "text") + " " + c.file);
        // The format goes after the file name, so this also covers options that follow an
        // argument.
        std::vector<std::string> args = {"list", "--codepage", "1252", c.file};
        if (c.format)
            args.push_back(c.format);
        if (c.format && std::string(c.format) == "--bom")
            args.push_back("--csv");
        const RunResult r = Run(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(PlantDbTest, ConvertsNamesFromTheirCodePage)
{
    // Names are stored as bytes of the code page and printed as UTF-8: in 1252 0x80 is the euro
    // sign, E2 82 AC, while in 28591 it is a control and is escaped. 0xA0 is past the controls and
    // comes out as C2 A0. Some literals are split because a hex escape would swallow the digits
    // that follow, as in \x9B before 31m.
    const struct {
        const char* codePage;
        std::string name;
        std::string expected;
    } cases[] = {
        {"1252", "\xE9\x80\x9F\xFF", "\xC3\xA9\xE2\x82\xAC\xC5\xB8\xC3\xBF"},
        // The bytes 1252 leaves undefined read as the C1 controls, which
        // plain output escapes, since terminals act on some of them.
        {"1252", "\x81\x8D\x8F\x90\x9D\x9F", "\\x81\\x8D\\x8F\\x90\\x9D\xC5\xB8"},
        {"28591",
         "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F\x90\x91\x92\x93\x94\x95"
         "\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F\xA0\xE9",
         "\\x80\\x81\\x82\\x83\\x84\\x85\\x86\\x87\\x88\\x89\\x8A\\x8B\\x8C\\x8D\\x8E\\x8F\\x90\\x9"
         "1"
         "\\x92\\x93\\x94\\x95\\x96\\x97\\x98\\x99\\x9A\\x9B\\x9C\\x9D\\x9E\\x9F\xC2\xA0\xC3\xA9"},
        // A C1 control is escaped as the bytes it is stored in, and so is
        // what UTF-8 leaves undefined, so that import stores them again.
        {"65001",
         "csi\xC2\x9B"
         "31m",
         "csi\\xC2\\x9B"
         "31m"},
        {"65001", "gr\xC3\xBCn", "gr\xC3\xBCn"},
        {"65001",
         "a\xFF"
         "b",
         "a\\xFF"
         "b"},
        {"65001", "end\xE2\x82", "end\\xE2\\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codePage) + " " + c.name);
        WriteFileBytes("p.db", OneRecord(c.name));
        const RunResult r = Run({"list", "--codepage", c.codePage, "p.db"});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, c.expected + "\tx\n");
    }

    // Without --codepage the names are read in the platform's own.
    WriteFileBytes("p.db", OneRecord("\xE9\x80\xC3\xA9"));
    // The name stored here reads differently from page to page: C3 A9 is one letter in UTF-8 and
    // two characters in 1252, and E9 80 is a cut-off sequence in UTF-8. Taking one page for the
    // other would change the output.
    const RunResult chosen = Run({"list", "p.db"});
    // The expected text comes from a second run, because the default depends on the platform. This
    // run also uses the form with an equals sign.
    const RunResult named =
        Run({"list", "--codepage=" + std::to_string(DefaultNameCodePage()), "p.db"});
    EXPECT_EQ(chosen.code, 0);
    EXPECT_EQ(chosen.out, named.out);
}

TEST_F(PlantDbTest, RejectsBadArgumentsWithOneLineAndAHint)
{
    const std::string hint = "Try 'plantdb --help' for more information.\n";
    // This test writes none of the files it names, and still the code is for usage: arguments are
    // judged before a file is opened. The table also keeps two failures apart: cp1252, 70000 and
    // an empty value are invalid, while 12345 and 37 are well formed but unsupported, and then the
    // message lists the choices.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "missing command: list, check, salvage, import or compact"},
        {{"compact", "a.db"}, "compact needs SOURCE and TARGET"},
        {{"compact", "--json", "a.db", "b.db"}, "--csv and --json apply to list and import only"},
        {{"show"}, "unknown command 'show'"},
        {{"list", "--bogus"}, "unknown option '--bogus'"},
        {{"list", "a.db", "b.db"}, "unexpected argument 'b.db'"},
        {{"list", "--csv", "--json"}, "--csv and --json cannot be combined"},
        {{"check", "--json"}, "--csv and --json apply to list and import only"},
        {{"salvage", "--csv", "a.db", "b.db"}, "--csv and --json apply to list and import only"},
        {{"list", "--bom"}, "--bom applies to list --csv only"},
        {{"import", "--csv", "--bom", "in", "b.db"}, "--bom applies to list --csv only"},
        {{"salvage", "a.db"}, "salvage needs SOURCE and TARGET"},
        {{"import", "-"}, "import needs INPUT and TARGET"},
        {{"salvage", "a.db", "b.db", "c.db"}, "unexpected argument 'c.db'"},
        {{"import", "in", "-"}, "TARGET must be a file; write ./- for a file named -"},
        {{"list", "--codepage"}, "--codepage needs a code page number"},
        {{"list", "--codepage", "cp1252"}, "invalid code page 'cp1252'"},
        {{"list", "--codepage=70000"}, "invalid code page '70000'"},
        {{"import", "--encoding", "latin1", "in", "b.db"},
         "unknown encoding 'latin1' (utf-8, utf-16 or ansi)"},
        {{"import", "--encoding=ansi", "--encoding", "utf-8", "in", "b.db"},
         "--encoding given twice, with different encodings"},
        {{"list", "--encoding", "utf-8"}, "--encoding applies to import only"},
        {{"import", "in", "b.db", "--encoding"}, "--encoding needs utf-8, utf-16 or ansi"},
        {{"list", "--codepage="}, "invalid code page ''"},
        {{"list", "--codepage", "12345"},
         std::string("unsupported code page 12345 (supported: ") + SupportedCodePagesText() + ")"},
        // EBCDIC, which Windows has installed: its letters are not ASCII's,
        // so an import would store every plain name garbled.
        {{"import", "--codepage", "37", "in", "b.db"},
         std::string("unsupported code page 37 (supported: ") + SupportedCodePagesText() + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.code, OUTCOME_USAGE);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "plantdb: " + c.message + "\n" + hint);
    }
    // The same format twice is no conflict: the command goes on to its file.
    EXPECT_EQ(Run({"list", "--csv", "--csv", "missing.db"}).code, OUTCOME_NO_INPUT);
}

TEST_F(PlantDbTest, HelpWinsOverEverythingElse)
{
    // The first element spells out its type because the type of the whole list is deduced from it.
    // In the second, --bogus stands before -h and would be an error by itself, yet help is printed
    // and the code is 0.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"list", "--bogus", "-h"}}) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.code, 0);
        // rfind with position 0 can match at the start alone, so this tests for a prefix without
        // searching the whole text.
        EXPECT_EQ(r.out.rfind("Usage: plantdb [OPTIONS] COMMAND [ARGUMENTS]\n", 0), 0u);
        EXPECT_NE(r.out.find("\n  73  TARGET exists or cannot be created\n"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(PlantDbTest, FailsCleanlyOnFilesItCannotRead)
{
    // On some platforms a folder opens like a file and fails at the first read, on others the open
    // itself fails. All the commands are expected to give the same message for it.
    fs::create_directory("folder.db");
    // `start` is a prefix, since the reason after the last colon can be the system's own. Where it
    // ends in a line end it is the whole message: naming Data.txt outright gets no advice about
    // the folder, while leaving out FILE does. The name of 300 letters is longer than common file
    // systems allow, so it fails in another way than a missing file.
    const struct {
        std::vector<std::string> args;
        std::string start;
    } cases[] = {
        {{"check"},
         "plantdb: cannot open Data.txt: No such file or directory (with no FILE, plantdb reads "
         "Data.txt in the current folder: run it in Kestova's folder, or name the file)"},
        {{"list", "Data.txt"}, "plantdb: cannot open Data.txt: No such file or directory\n"},
        {{"list", "missing.db"}, "plantdb: cannot open missing.db: "},
        {{"list", "--", "-x.db"}, "plantdb: cannot open -x.db: "},
        {{"list", "folder.db"}, "plantdb: cannot open folder.db: Is a directory"},
        {{"salvage", "folder.db", "new.db"}, "plantdb: cannot open folder.db: Is a directory"},
        {{"import", "folder.db", "new.db"}, "plantdb: cannot open folder.db: Is a directory"},
        {{"compact", "folder.db", "new.db"}, "plantdb: cannot open folder.db: Is a directory"},
        {{"list", std::string(300, 'n')}, "plantdb: cannot open " + std::string(300, 'n') + ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.code, OUTCOME_NO_INPUT);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(c.start, 0), 0u) << r.err;
        // The first line end must also be the last character: one line and no more. Without a line
        // end find gives npos, which fails too.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    // Salvage, import and compact were each given new.db as a target; its absence shows that they
    // leave none behind when the source cannot be read.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"folder.db"});
}

TEST_F(PlantDbTest, ReportsOutputThatCannotBeWritten)
{
    // Two records, because list prints nothing for an empty database and would then have no write
    // that could fail. With no file name in argv, list reads DB_FILE_NAME.
    WriteFileBytes(DB_FILE_NAME, MakeDatabase(NumberedRecords(2)));
    WriteFileBytes("readonly.out", {});
    for (const char* command : {"list", "--help"}) {
        SCOPED_TRACE(command);
        // A stream opened for reading refuses writes, so the output fails without a full disk. The
        // file has to exist already, as "rb" does not create it.
        FILE* out = fopen("readonly.out", "rb");
        FILE* err = fopen("run.err", "w+b");
        ASSERT_TRUE(out && err);
        char arg0[] = "plantdb";
        std::string arg1 = command;
        // RunPlantDb is called directly because Run opens an output that can be written. argv
        // takes writable strings, hence the copies.
        char* argv[] = {arg0, &arg1[0], nullptr};
        EXPECT_EQ(RunPlantDb(2, argv, stdin, out, err), OUTCOME_IO_ERROR);
        fclose(out);
        fclose(err);
        // Read after fclose, which flushes what the command wrote. "w+b" empties the file again
        // for the second command.
        EXPECT_EQ(ReadText("run.err"), "plantdb: cannot write the output\n");
    }
}

TEST_F(PlantDbTest, ExecutableReadsDataTxtAndKeepsItsBytes)
{
    const RunResult help = RunExe({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("Usage: plantdb", 0), 0u);

    const RunResult missing = RunExe({"check"});
    EXPECT_EQ(missing.code, OUTCOME_NO_INPUT);
    EXPECT_EQ(missing.err.rfind("plantdb: cannot open Data.txt: ", 0), 0u) << missing.err;
    EXPECT_FALSE(fs::exists(DB_FILE_NAME));

    // CSV's CRLF must come out as it is, with no second CR added on the way.
    Bytes short_ = MakeDatabase({{"Rose", "Rosa"}, {"\xE9, a", "b"}});
    // Cut after record 2 to 33133 + 136 = 33269 bytes, so that a command that grew the file to its
    // full size would be caught by the comparison below.
    short_.resize(RecordAt(2) + NODE_USED);
    WriteFileBytes(DB_FILE_NAME, short_);
    const RunResult csv = RunExe({"list", "--csv", "--codepage", "1252"});
    EXPECT_EQ(csv.code, 0);
    EXPECT_EQ(csv.out, "Common Name,Scientific Name\r\nRose,Rosa\r\n\"\xC3\xA9, a\",b\r\n");
    EXPECT_EQ(csv.err, "");
    EXPECT_TRUE(ReadFileBytes(DB_FILE_NAME) == short_);

    // An inUse of 2 is rejected just as 0 is in the table of states, so a test for nonzero would
    // not be enough. The record behind the head is still found and reported.
    WriteFileBytes("damaged.db", HeadInUse(MakeDatabase(NumberedRecords(1)), 2));
    const RunResult check = RunExe({"check", "damaged.db"});
    EXPECT_EQ(check.code, OUTCOME_BAD_HEAD);
    EXPECT_EQ(check.out, "damaged.db: corrupt: the head node at offset 77 is not in use (inUse 2)\n"
                         "damaged.db: a chain of 1 record behind a head node that is not in use\n");
}
