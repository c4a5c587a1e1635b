// Room past 60 records: compact packs what salvage keeps, import and
// salvage pack above what the program's own layout holds, and check says
// how many adds still fit, by the program's own rule.
#include <gtest/gtest.h>

#include "database.h"
#include "plantdb.h"
#include "plantdb_fixture.h"

using namespace image;

// What check and compact say of a file that holds every record a
// database can.
static const char* const NO_ROOM_AT_ALL =
    "room for 0 more records (the file holds as many records as a database can)";

TEST_F(PlantDbTest, CompactPacksWhatSalvageKeepsAndSaysTheRoom)
{
    const struct {
        const char* name;
        Bytes source;
        Records kept;
        std::string said; // stderr before the closing line
        bool damaged;
        const char* room; // new.db's, as compact and check say it
    } cases[] = {
        {"a full file in the program's layout", MakeDatabase(NumberedRecords(CAPACITY)),
         NumberedRecords(CAPACITY), "", false, "room for 7291 more records"},
        {"one record", MakeDatabase(NumberedRecords(1)), NumberedRecords(1), "", false,
         "room for 7350 more records"},
        {"no record", MakeDatabase({}), {}, "", false, "room for 7351 more records"},
        {"zero bytes", Bytes(), {}, "", false, "room for 7351 more records"},
        {"a foreign layout",
         ForeignLayoutDatabase(),
         {{"Near", "N"}, {"Far", "F"}},
         "",
         false,
         "room for 7349 more records"},
        {"packed already, full", MakeDatabase(NumberedRecords(DENSE_CAPACITY), HEAD, NODE_USED),
         NumberedRecords(DENSE_CAPACITY), "", false, NO_ROOM_AT_ALL},
        {"a link outside after two records", LinkOf(MakeDatabase(NumberedRecords(3)), 2, MAP_SIZE),
         NumberedRecords(2),
         "plantdb: src.db: corrupt: record 2 at offset 33133 links outside the region (link "
         "1000000)\n",
         true, "room for 7349 more records"},
        {"a rewritten header", FirstNodeZero(MakeDatabase(NumberedRecords(4))), NumberedRecords(4),
         "plantdb: src.db: a chain of 4 records behind a rewritten header; it is kept\n", false,
         "room for 7347 more records"},
        {"an unfinished add", UnfinishedAdd(MakeDatabase(NumberedRecords(2)), 2),
         NumberedRecords(2),
         "plantdb: src.db: an unfinished add: the link of record 2 at offset 33133 leads to a "
         "node of zeros at offset 49661, which holds no record; it is left out\n",
         false, "room for 7349 more records"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes("src.db", c.source);
        const RunResult r = Run({"compact", "src.db", "new.db"});
        EXPECT_EQ(r.code, OUTCOME_SOUND);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.said + "plantdb: new.db: " + RecordsText(c.kept.size()) +
                             " kept from src.db" +
                             (c.damaged        ? "; the damage above is left behind; "
                              : c.kept.empty() ? ", which holds no record; "
                                               : ", which has no damage; ") +
                             c.room + "\n");
        EXPECT_TRUE(ReadFileBytes("new.db") == ExpectedDatabase(c.kept, NODE_USED));
        EXPECT_TRUE(ReadFileBytes("src.db") == c.source);

        const RunResult check = Run({"check", "new.db"});
        EXPECT_EQ(check.code, OUTCOME_SOUND);
        EXPECT_EQ(check.out, "new.db: " +
                                 (c.kept.empty() ? std::string("initialised, empty")
                                                 : "holding " + RecordsText(c.kept.size())) +
                                 "; " + c.room + "\n");
        EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"new.db", "src.db"}));
        std::filesystem::remove("new.db");
    }
}

// Up to 60 records the program's own layout, byte for byte; above that
// packed, up to what fits (beyond that import refuses, as its refusals
// show).
TEST_F(PlantDbTest, ImportAndSalvagePackAboveWhatTheProgramsLayoutHolds)
{
    for (const uint32_t count : {CAPACITY, CAPACITY + 1, DENSE_CAPACITY}) {
        SCOPED_TRACE(count);
        const Records records = NumberedRecords(count);
        const Bytes expected = ExpectedDatabase(records, count > CAPACITY ? NODE_USED : STRIDE);
        std::string text;
        for (const Record& record : records)
            text += record.first + "\t" + record.second + "\n";
        WriteText("in", text);
        const RunResult imported = Run({"import", "in", "i.db"});
        EXPECT_EQ(imported.code, OUTCOME_SOUND);
        EXPECT_EQ(imported.err, "plantdb: i.db: " + RecordsText(count) + " imported from in\n");
        EXPECT_TRUE(ReadFileBytes("i.db") == expected);

        WriteFileBytes("src.db", MakeDatabase(records, HEAD, NODE_USED));
        const RunResult salvaged = Run({"salvage", "src.db", "s.db"});
        EXPECT_EQ(salvaged.code, OUTCOME_SOUND);
        EXPECT_EQ(salvaged.err, "plantdb: s.db: " + RecordsText(count) +
                                    " kept from src.db, which has no damage\n");
        EXPECT_TRUE(ReadFileBytes("s.db") == expected);
        for (const char* name : {"in", "i.db", "src.db", "s.db"})
            std::filesystem::remove(name);
    }
}

// The room check gives is the program's: the adds its append makes before
// it says the file is full, wherever the last node lies.
TEST_F(PlantDbTest, CheckSaysTheRoomTheProgramFinds)
{
    // Another program's two records, 200 bytes apart after the head, the
    // second moved to `last`: no gap after the head for the nodes to move,
    // so only the stride's adds behind `last` count.
    const auto lastNodeAt = [](uint32_t last) {
        Bytes b(MAP_SIZE);
        PutHeader(b, HEAD);
        PutNode(b, HEAD, 1, 200, "", "");
        PutNode(b, HEAD + 200, 1, last - (HEAD + 200), "C1", "S1");
        PutNode(b, last, 1, 0, "C2", "S2");
        return b;
    };
    const uint32_t lastSlot = MAP_SIZE - NODE_USED - STRIDE; // a stride node still fits after it
    const struct {
        const char* name;
        Bytes bytes;
        std::string state;
        const char* room;
    } cases[] = {
        // Room made in place: every record packed after the head, 136 bytes
        // apart, in the end.
        {"full in the program's layout", MakeDatabase(NumberedRecords(CAPACITY)),
         "holding 60 records", "room for 7291 more records"},
        {"one short of full", MakeDatabase(NumberedRecords(CAPACITY - 1)), "holding 59 records",
         "room for 7292 more records"},
        {"packed, one short of the end",
         MakeDatabase(NumberedRecords(DENSE_CAPACITY - 1), HEAD, NODE_USED), "holding 7350 records",
         "room for 1 more record"},
        {"packed to the end", MakeDatabase(NumberedRecords(DENSE_CAPACITY), HEAD, NODE_USED),
         "holding 7351 records", NO_ROOM_AT_ALL},
        // No gap after the head for the nodes to move: the stride's adds
        // only, until the next would end past the mapped bytes, and then
        // compact.
        {"a foreign stride that cannot be packed in place",
         MakeDatabase(NumberedRecords(2), HEAD, 200), "holding 2 records",
         "room for 60 more records"},
        // Filled to the end, with no free bytes after the head: only a
        // packed copy has room.
        {"a foreign stride filled to the end", MakeDatabase(NumberedRecords(4998), HEAD, 200),
         "holding 4998 records",
         "room for 0 more records (plantdb compact writes a packed copy with room for 2353 more)"},
        {"the last node just short of a slot", lastNodeAt(lastSlot), "holding 2 records",
         "room for 1 more record"},
        {"the last node one byte further", lastNodeAt(lastSlot + 1), "holding 2 records",
         "room for 0 more records (plantdb compact writes a packed copy with room for 7349 more)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes("p.db", c.bytes);
        const RunResult r = Run({"check", "p.db"});
        EXPECT_EQ(r.code, OUTCOME_SOUND);
        EXPECT_EQ(r.out, "p.db: " + c.state + "; " + c.room + "\n");
    }
}
