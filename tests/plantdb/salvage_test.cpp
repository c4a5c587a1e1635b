// salvage: the records list shows for a damaged file, in a new file that
// is byte for byte what the program makes of the same typing; and no new
// file at all from one that is not a database.
#include <gtest/gtest.h>

#include <functional>

#include "database.h"
#include "plantdb.h"
#include "plantdb_fixture.h"

using namespace image;

struct SalvageCase {
    const char* name;
    std::function<Bytes()> make;
    Records kept;
    std::vector<std::string> damage; // as reported after "src.db: corrupt: "
    std::string hidden;              // what is said of a chain behind the header
};

TEST_F(PlantDbTest, SalvageKeepsWhatListShowsWhateverTheDamage)
{
    const std::string long63(63, 'S');
    const SalvageCase cases[] = {
        {"sound", [] { return MakeDatabase(NumberedRecords(3)); }, NumberedRecords(3), {}, ""},
        {"zero bytes", [] { return Bytes(); }, {}, {}, ""},
        {"bad magic",
         [] {
             Bytes b = MakeDatabase(NumberedRecords(2));
             PutText(b, MAGIC_FIELD, "ABCD");
             return b;
         },
         NumberedRecords(2),
         {"bad magic 41 42 43 44 (neither zero nor \"tseK\")"},
         "a chain of 2 records behind the bad magic"},
        // The program rewrites a bad magic so, and its next add follows the
        // old chain: the records are there for the taking.
        {"a rewritten header",
         [] {
             Bytes b = MakeDatabase(NumberedRecords(3));
             Put32(b, FIRST_NODE, 0);
             return b;
         },
         NumberedRecords(3),
         {},
         "a chain of 3 records behind a rewritten header"},
        {"a rewritten header before a broken chain",
         [] {
             Bytes b = MakeDatabase(NumberedRecords(3));
             Put32(b, FIRST_NODE, 0);
             Put32(b, RecordAt(2) + LINK, MAP_SIZE);
             return b;
         },
         {},
         {},
         ""},
        {"a common name without its NUL",
         [] {
             Bytes b = MakeDatabase(NumberedRecords(2));
             PutText(b, RecordAt(2) + COMMON_NAME, std::string(NAME_SIZE, 'C'));
             return b;
         },
         {{"C1", "S1"}, {std::string(NAME_SIZE - 1, 'C'), "S2"}},
         {"the common name of record 2 at offset 33141 has no NUL within its 64 bytes"},
         ""},
        {"head not in use",
         [] {
             Bytes b = MakeDatabase(NumberedRecords(2));
             Put32(b, HEAD + IN_USE, 0);
             return b;
         },
         {},
         {"the head node at offset 77 is not in use (inUse 0)"},
         ""},
        {"head outside the region",
         [] {
             Bytes b = MakeDatabase(NumberedRecords(2));
             Put32(b, FIRST_NODE, MAP_SIZE - 100);
             return b;
         },
         {},
         {"the head node at offset 999900 lies outside the region"},
         ""},
        {"link outside after two records",
         [] {
             Bytes b = MakeDatabase(NumberedRecords(3));
             Put32(b, RecordAt(2) + LINK, MAP_SIZE);
             return b;
         },
         NumberedRecords(2),
         {"record 2 at offset 33133 links outside the region (link 1000000)"},
         ""},
        {"link overlapping its node",
         [] {
             Bytes b = MakeDatabase(NumberedRecords(3));
             Put32(b, RecordAt(1) + LINK, 100);
             return b;
         },
         NumberedRecords(1),
         {"record 1 at offset 16605 has a link that overlaps its node (link 100 < 136)"},
         ""},
        {"name without its NUL, then a bad link",
         [] {
             Bytes b = MakeDatabase(NumberedRecords(3));
             PutText(b, RecordAt(1) + SCIENTIFIC_NAME, std::string(64, 'S'));
             Put32(b, RecordAt(2) + LINK, 7);
             return b;
         },
         {{"C1", long63}, {"C2", "S2"}},
         {"the scientific name of record 1 at offset 16677 has no NUL within its 64 bytes",
          "record 2 at offset 33133 has a link that overlaps its node (link 7 < 136)"},
         ""},
        {"a foreign layout", ForeignLayoutDatabase, {{"Near", "N"}, {"Far", "F"}}, {}, ""},
        {"as many records as a database holds, packed densely",
         [] { return MakeDatabase(NumberedRecords(CAPACITY), HEAD, NODE_USED); },
         NumberedRecords(CAPACITY),
         {},
         ""},
    };
    for (const SalvageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes source = c.make();
        WriteFileBytes("src.db", source);

        const RunResult salvage = Run({"salvage", "src.db", "new.db"});
        EXPECT_EQ(salvage.code, OUTCOME_SOUND);
        EXPECT_EQ(salvage.out, "");
        std::string err;
        for (const std::string& damage : c.damage)
            err += "plantdb: src.db: corrupt: " + damage + "\n";
        if (!c.hidden.empty())
            err += "plantdb: src.db: " + c.hidden + "; it is kept\n";
        err +=
            "plantdb: new.db: " + RecordsText(c.kept.size()) + " kept from src.db" +
            (c.damage.empty() ? ", which has no damage\n" : "; the damage above is left behind\n");
        EXPECT_EQ(salvage.err, err);

        EXPECT_TRUE(ReadFileBytes("new.db") == ExpectedDatabase(c.kept));
        if (c.hidden.empty()) {
            EXPECT_EQ(Run({"list", "new.db"}).out, Run({"list", "src.db"}).out);
        }
        EXPECT_EQ(Run({"check", "new.db"}).code, OUTCOME_SOUND);
        EXPECT_TRUE(ReadFileBytes("src.db") == source);
        EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"new.db", "src.db"}));
        std::filesystem::remove("new.db");
    }
}

TEST_F(PlantDbTest, SalvageOfAMissingSourceWritesNothing)
{
    const RunResult r = Run({"salvage", "missing.db", "new.db"});
    EXPECT_EQ(r.code, OUTCOME_NO_INPUT);
    EXPECT_EQ(r.err, "plantdb: cannot open missing.db: No such file or directory\n");
    EXPECT_TRUE(FolderEntries().empty());
}

// A list given where a database belongs, as when salvage or compact is run
// in place of import: an empty TARGET and exit 0 would pass for a rescue.
TEST_F(PlantDbTest, SalvageAndCompactRefuseAFileThatIsNoDatabase)
{
    const struct {
        const char* name;
        Bytes source;
        std::string magic; // the bytes the damage line names
    } sources[] = {
        {"a CSV that list wrote",
         [] {
             const std::string text = "Common Name,Scientific Name\r\nRose,Rosa\r\n"
                                      "Lily of the valley,Convallaria majalis\r\n";
             return Bytes(text.begin(), text.end());
         }(),
         "43 6F 6D 6D"},
        {"a bad magic with no chain behind it",
         [] {
             Bytes b = MakeDatabase(NumberedRecords(2));
             PutText(b, MAGIC_FIELD, "ABCD");
             Put32(b, HEAD + IN_USE, 0);
             return b;
         }(),
         "41 42 43 44"},
    };
    for (const auto& source : sources) {
        for (const char* command : {"salvage", "compact"}) {
            SCOPED_TRACE(std::string(command) + ", " + source.name);
            WriteFileBytes("src.db", source.source);
            const RunResult r = Run({command, "src.db", "new.db"});
            EXPECT_EQ(r.code, OUTCOME_DATA);
            EXPECT_EQ(r.err, "plantdb: src.db: corrupt: bad magic " + source.magic +
                                 " (neither zero nor \"tseK\")\n"
                                 "plantdb: src.db is not a database and hides no records, so "
                                 "nothing was written (import reads a list of plants)\n");
            EXPECT_EQ(FolderEntries(), std::vector<std::string>{"src.db"});
            EXPECT_TRUE(ReadFileBytes("src.db") == source.source);
        }
    }
}
