// The session's statuses for what the user must act on: a file another
// program holds, and a bad magic whose header waits for the user's notice.
#include <cstring>

#include "platform.h"
#include "store_fixture.h"

using namespace image;

namespace {

Bytes ViewBytes()
{
    return Bytes(pDbView, pDbView + MAP_SIZE);
}

// Another program's hold: the session reports it at the open and at every
// add, shows nothing, and opens normally once the file is let go.
TEST_F(StoreTest, FileHeldByAnotherOpenerIsInUse)
{
    WriteData(MakeDatabase(NumberedRecords(2)));
    DbMapping other;
    ASSERT_TRUE(MapDatabaseFile(DB_FILE_NAME, &other));
    DbStatus why = DB_OK;
    DbMapping refused;
    EXPECT_FALSE(MapDatabaseFile(DB_FILE_NAME, &refused, &why));
    EXPECT_EQ(why, DB_IN_USE);

    const Opened opened = Open();
    EXPECT_EQ(opened.status, DB_IN_USE);
    EXPECT_TRUE(opened.records.empty());
    EXPECT_EQ(pDbView, nullptr);
    EXPECT_EQ(AppendRecord("Yew", "Taxus"), DB_IN_USE);
    CloseDatabase();
    UnmapDatabaseFile(&other);

    EXPECT_EQ(Reload(), NumberedRecords(2));
}

// While the user reads "corrupt", the file is as it was, and nothing can be
// added behind the bad header; the notice dismissed, only the header is
// written.
TEST_F(StoreTest, BadMagicIsRewrittenOnlyAfterTheNotice)
{
    Bytes before = MakeDatabase(NumberedRecords(3));
    PutText(before, 0, "junk");
    WriteData(before);
    Records shown;
    ASSERT_EQ(OpenDatabase(CollectRecord, &shown), DB_CORRUPT);
    EXPECT_TRUE(shown.empty());
    ASSERT_NE(pDbView, nullptr);
    EXPECT_EQ(FirstDifference(ViewBytes(), before), -1);
    EXPECT_EQ(AppendRecord("Yew", "Taxus"), DB_CORRUPT);
    EXPECT_EQ(FirstDifference(ViewBytes(), before), -1);

    ResetCorruptHeader();
    const Bytes after = ViewBytes();
    EXPECT_EQ(Get32(after, 0), MAGIC);
    EXPECT_EQ(Get32(after, 4), HEADER_SIZE);
    EXPECT_EQ(Get32(after, FIRST_NODE), 0u);
    EXPECT_EQ(FirstDifference(Bytes(after.begin() + HEADER_SIZE, after.end()),
                              Bytes(before.begin() + HEADER_SIZE, before.end())),
              -1)
        << "bytes past the header changed";
    EXPECT_EQ(AppendRecord("Yew", "Taxus"), DB_OK);
    CloseDatabase();
}

// Only a bad magic waits for the notice: a damaged chain is never mended.
TEST_F(StoreTest, DamagedChainIsNotRewrittenAfterTheNotice)
{
    Bytes before = MakeDatabase(NumberedRecords(3));
    Put32(before, RecordAt(2) + LINK, 0xFFFFFFF0u);
    WriteData(before);
    Records shown;
    ASSERT_EQ(OpenDatabase(CollectRecord, &shown), DB_CORRUPT);
    ResetCorruptHeader();
    CloseDatabase();
    EXPECT_EQ(FirstDifference(ReadData(), before), -1);
}

} // namespace
