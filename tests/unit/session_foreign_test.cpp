// A Data.txt that Kestova did not make: nothing of it changes while the
// user reads the notice, its bytes are kept whole in a copy beside it
// before its header is rewritten, and no copy is ever written over.
#include <filesystem>
#include <string>

#include "damaged_db.h"
#include "store_fixture.h"

using namespace image;
namespace fs = std::filesystem;

namespace {

const char FIRST_COPY[] = "Data (not a database) 1.txt";

Bytes TextBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// A note of 127 bytes, as a user keeps under any name.
Bytes Notes()
{
    std::string text = "Seeds to order: sweet pea, cosmos, borage.\r\n"
                       "Sow the beans after the last frost; water the fig twice a week.\r\n";
    text.resize(127, '.');
    return TextBytes(text);
}

struct ForeignCase {
    const char* name;
    Bytes file;
};

void PrintTo(const ForeignCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<ForeignCase> ForeignCases()
{
    const Bytes junkMagic = BadMagic(MakeDatabase(NumberedRecords(3)), "junk");
    Bytes longer = junkMagic;
    longer.resize(MAP_SIZE + 5000, 0xAB);
    return {
        {"Notes", Notes()},
        {"ShorterThanTheMagic", TextBytes("hi")},
        {"DatabaseWithABadMagic", junkMagic},
        {"LongerThanTheMappedBytes", longer},
    };
}

class ForeignFile : public StoreTest, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignFile, IsCopiedWholeAndOnlyThenGetsAHeader)
{
    const Bytes& before = GetParam().file;
    WriteData(before);
    Records shown;
    ASSERT_EQ(OpenDatabase(CollectRecord, &shown), DB_NOT_A_DATABASE);
    EXPECT_TRUE(shown.empty());
    // While the notice is up: the copy is complete, and the file has its
    // length (Windows lets nobody read it while it is held).
    EXPECT_STREQ(ForeignCopyName(), FIRST_COPY);
    EXPECT_EQ(ReadFileBytes(FIRST_COPY), before);
    EXPECT_EQ(fs::file_size(DB_FILE_NAME), before.size());
    EXPECT_EQ(pDbView, nullptr);
    EXPECT_EQ(AppendRecord("Yew", "Taxus"), DB_NOT_A_DATABASE);
    EXPECT_EQ(fs::file_size(DB_FILE_NAME), before.size());

    ResetCorruptHeader();
    EXPECT_NE(pDbView, nullptr);
    CloseDatabase();
    Bytes expected = before;
    if (expected.size() < MAP_SIZE)
        expected.resize(MAP_SIZE);
    EXPECT_EQ(FirstDifference(ReadData(), WithFreshHeader(expected)), -1);
    EXPECT_EQ(ReadFileBytes(FIRST_COPY), before) << "the copy changed";
}

INSTANTIATE_TEST_SUITE_P(Session, ForeignFile, ::testing::ValuesIn(ForeignCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Each start with a foreign file keeps it under a name of its own, past
// earlier copies and past whatever else has the next name; the list then
// starts empty and takes adds.
TEST_F(StoreTest, EveryForeignFileGetsACopyOfItsOwn)
{
    const Bytes first = TextBytes("shopping: compost, twine, labels\n");
    WriteData(first);
    ASSERT_EQ(Open().status, DB_NOT_A_DATABASE);
    CloseDatabase();

    // Notes long enough to reach into where the head would lie.
    const Bytes second = Notes();
    const Bytes mine = TextBytes("a file of the user's own");
    WriteData(second);
    WriteFileBytes("Data (not a database) 2.txt", mine);
    fs::create_directory("Data (not a database) 3.txt");
    const Opened opened = Open();
    EXPECT_EQ(opened.status, DB_NOT_A_DATABASE);
    EXPECT_STREQ(ForeignCopyName(), "Data (not a database) 4.txt");
    EXPECT_EQ(AppendRecord("Yew", "Taxus"), DB_OK);
    EXPECT_EQ(Reload(), (Records{{"Yew", "Taxus"}}));

    EXPECT_EQ(ReadFileBytes(FIRST_COPY), first);
    EXPECT_EQ(ReadFileBytes("Data (not a database) 2.txt"), mine);
    EXPECT_TRUE(fs::is_directory("Data (not a database) 3.txt"));
    EXPECT_EQ(ReadFileBytes("Data (not a database) 4.txt"), second);
    // A database opened after these is no foreign file: no copy is named.
    Open();
    EXPECT_STREQ(ForeignCopyName(), "");
}

} // namespace
