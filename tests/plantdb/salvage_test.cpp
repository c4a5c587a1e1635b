// salvage: no new file at all from a source that is missing or is not a
// database. What it keeps of each state of a file is in the table of
// plantdb_test.cpp, beside what check and list say of it.
#include <gtest/gtest.h>

#include "database.h"
#include "plantdb.h"
#include "plantdb_fixture.h"

using namespace image;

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
             Bytes b = BadMagic(MakeDatabase(NumberedRecords(2)));
             Put32(b, HEAD + LINK, 0);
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
