// The platform layer on every platform: each open holds its own file, the
// file is kept from other openers while held, and the mapped bytes have
// their disk space from the open on, so that no later write through the
// mapping can meet a full disk.
#include <filesystem>

#include "file_space.h"
#include "platform.h"
#include "store_fixture.h"

using namespace image;

namespace {

using PlatformTest = StoreTest;

// Maps `name`, or fails the test.
DbMapping MapOrFail(const char* name)
{
    DbMapping mapping;
    EXPECT_EQ(MapForWriting(name, &mapping), DB_OK) << name;
    return mapping;
}

TEST_F(PlatformTest, ReleasingOneFileLeavesNoHandleOfAnother)
{
    DbMapping a = MapOrFail("A.txt");
    DbMapping b = MapOrFail("B.txt");
    ASSERT_TRUE(a.view && b.view);
    EXPECT_TRUE(a.writable && b.writable);
    a.view[100] = 'A';
    b.view[100] = 'B';
    CloseDatabaseFile(&a);
    CloseDatabaseFile(&b);
    EXPECT_EQ(a.view, nullptr);

    // A handle of either file left open would keep it from every opener
    // (unshared under Windows, locked under POSIX).
    for (const char* name : {"A.txt", "B.txt"}) {
        DbMapping again = MapOrFail(name);
        ASSERT_NE(again.view, nullptr) << name << " is still held";
        EXPECT_EQ(again.view[100], name[0]) << "the write reached " << name;
        CloseDatabaseFile(&again);
    }
}

TEST_F(PlatformTest, HeldFileRefusesASecondOpener)
{
    DbMapping held = MapOrFail(DB_FILE_NAME);
    ASSERT_NE(held.view, nullptr);
    DbMapping second;
    EXPECT_EQ(OpenDatabaseFile(DB_FILE_NAME, true, &second), DB_IN_USE);
    EXPECT_EQ(OpenDatabaseFile(DB_FILE_NAME, false, &second), DB_IN_USE);
    EXPECT_EQ(second.view, nullptr);
    held.view[MAP_SIZE - 1] = 7; // the refused open disturbed nothing
    CloseDatabaseFile(&held);
    const Bytes b = ReadData();
    ASSERT_EQ(b.size(), MAP_SIZE);
    EXPECT_EQ(b[MAP_SIZE - 1], 7);
}

TEST_F(PlatformTest, FolderIsNotOpened)
{
    std::filesystem::create_directory(DB_FILE_NAME);
    DbMapping mapping;
    // Windows calls a folder's refusal a denied access, which the session
    // answers with a read-only open: that one must fail for good.
    EXPECT_NE(OpenDatabaseFile(DB_FILE_NAME, true, &mapping), DB_OK);
    EXPECT_EQ(OpenDatabaseFile(DB_FILE_NAME, false, &mapping), DB_NOT_OPENED);
    EXPECT_TRUE(std::filesystem::is_directory(DB_FILE_NAME));
}

// A copy holds every byte of the file, a longer one's past the mapped
// bytes too, and is made only under a name nothing has.
TEST_F(PlatformTest, CopyIsWholeAndNeverWritesOverAFile)
{
    Bytes b = MakeDatabase(NumberedRecords(2));
    b.resize(MAP_SIZE + 70000, 0x5A);
    WriteData(b);
    std::filesystem::create_directory("sub");
    DbMapping mapping;
    ASSERT_EQ(OpenDatabaseFile(DB_FILE_NAME, true, &mapping), DB_OK);
    bool taken = true;
    EXPECT_TRUE(CopyDatabaseFile(&mapping, "sub/Copy.txt", &taken));
    EXPECT_FALSE(taken);
    EXPECT_FALSE(CopyDatabaseFile(&mapping, "sub/Copy.txt", &taken));
    EXPECT_TRUE(taken);
    EXPECT_FALSE(CopyDatabaseFile(&mapping, "missing/Copy.txt", &taken));
    EXPECT_FALSE(taken);
    CloseDatabaseFile(&mapping);
    EXPECT_EQ(FirstDifference(ReadFileBytes("sub/Copy.txt"), b), -1);
    EXPECT_FALSE(std::filesystem::exists("missing"));
}

// A file shorter than the mapped bytes, by its length; 0: no file at all.
class ShortFile : public PlatformTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ShortFile, GrowsWithZerosThatHaveTheirDiskSpace)
{
    const size_t length = GetParam();
    Bytes before(length);
    for (size_t i = 0; i < length; ++i)
        before[i] = (unsigned char)(i * 7 + 1);
    if (length > 0)
        WriteData(before);

    DbMapping mapping = MapOrFail(DB_FILE_NAME);
    ASSERT_NE(mapping.view, nullptr);
    EXPECT_TRUE(mapping.writable);
    CloseDatabaseFile(&mapping);

    Bytes expected = before;
    expected.resize(MAP_SIZE);
    EXPECT_EQ(FirstDifference(ReadData(), expected), -1);
    EXPECT_GE(AllocatedBytes(DB_FILE_NAME), MAP_SIZE);
}

INSTANTIATE_TEST_SUITE_P(Platform, ShortFile, ::testing::Values(0, 12, 500001, MAP_SIZE - 1),
                         [](const auto& info) { return "Length" + std::to_string(info.param); });

// A file of the full length, or longer, whose bytes are partly holes: made
// by a sparse copy, or grown by a system call that allocates nothing.
class SparseFile : public PlatformTest, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(SparseFile, GetsItsHolesFilledAndKeepsEveryByte)
{
    const uint64_t size = GetParam();
    const Bytes records = MakeDatabase(NumberedRecords(3));
    WriteData(Bytes(records.begin(), records.begin() + ptrdiff_t(RecordAt(4))));
    ExtendSparsely(DB_FILE_NAME, MAP_SIZE - 1000);
    {
        std::ofstream tail(DB_FILE_NAME, std::ios::binary | std::ios::app);
        tail << std::string(1000 + (size - MAP_SIZE), 't');
    }
    const Bytes before = ReadData();
    ASSERT_EQ(before.size(), size);
    if (AllocatedBytes(DB_FILE_NAME) >= MAP_SIZE)
        GTEST_SKIP() << "this file system gave the holes disk space at once";

    DbMapping mapping = MapOrFail(DB_FILE_NAME);
    ASSERT_NE(mapping.view, nullptr);
    EXPECT_TRUE(mapping.writable);
    EXPECT_EQ(memcmp(mapping.view, before.data(), MAP_SIZE), 0);
    CloseDatabaseFile(&mapping);

    EXPECT_EQ(FirstDifference(ReadData(), before), -1);
    EXPECT_GE(AllocatedBytes(DB_FILE_NAME), MAP_SIZE);
    EXPECT_EQ(Reload(), NumberedRecords(3));
}

INSTANTIATE_TEST_SUITE_P(Platform, SparseFile, ::testing::Values(MAP_SIZE, MAP_SIZE + 8192),
                         [](const auto& info) { return "Size" + std::to_string(info.param); });

// The mapped bytes all have their space and the holes lie after them: the
// file's allocation is below its length, yet nothing more is needed.
TEST_F(PlatformTest, HolesOnlyPastTheMappedBytesNeedNoSpace)
{
    const Bytes records = MakeDatabase(NumberedRecords(3));
    WriteData(records);
    ExtendSparsely(DB_FILE_NAME, 2 * uint64_t(MAP_SIZE));
    const Bytes before = ReadData();
    if (AllocatedBytes(DB_FILE_NAME) >= before.size())
        GTEST_SKIP() << "this file system gave the holes disk space at once";

    DbMapping mapping = MapOrFail(DB_FILE_NAME);
    ASSERT_NE(mapping.view, nullptr);
    EXPECT_TRUE(mapping.writable);
    CloseDatabaseFile(&mapping);
    EXPECT_EQ(FirstDifference(ReadData(), before), -1);
    EXPECT_EQ(Reload(), NumberedRecords(3));
}

} // namespace
