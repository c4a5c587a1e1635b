// The session's statuses for what the user must act on: a file another
// program holds, and a damaged chain that no notice mends.
#include <cstring>

#include "platform.h"
#include "store_fixture.h"

using namespace image;

namespace {

// Another program's hold: the session reports it at the open and at every
// add, shows nothing, and opens normally once the file is let go.
TEST_F(StoreTest, FileHeldByAnotherOpenerIsInUse)
{
    WriteData(MakeDatabase(NumberedRecords(2)));
    DbMapping other;
    ASSERT_EQ(OpenDatabaseFile(DB_FILE_NAME, true, &other), DB_OK);

    const Opened opened = Open();
    EXPECT_EQ(opened.status, DB_IN_USE);
    EXPECT_TRUE(opened.records.empty());
    EXPECT_EQ(pDbView, nullptr);
    EXPECT_EQ(AppendRecord("Yew", "Taxus"), DB_IN_USE);
    CloseDatabase();
    CloseDatabaseFile(&other);

    EXPECT_EQ(Reload(), NumberedRecords(2));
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
