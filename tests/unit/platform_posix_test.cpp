// The POSIX layer where the disk or the user's rights say no: a Data.txt
// that cannot be written, a disk too small for the database, a file size
// limit, and a disk that fills up after the open.
//
// Root may write any file whatever its mode, so a read-only file is had by
// dropping to an unprivileged user in a forked child, and read-only media
// by a read-only bind mount. Small and nearly full disks are file systems
// mounted in the test's folder; those need root and are skipped, saying
// why, without it.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform.h"
#include "posix_scratch.h"
#include "read_only.h"
#include "store_fixture.h"

using namespace image;
namespace fs = std::filesystem;

namespace {

const uid_t UNPRIVILEGED_ID = 65534; // nobody
const int CHILD_SKIPPED = 77;

// ---- A file that cannot be written -----------------------------------------

class ReadOnlyFile : public StoreTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

// A file and a folder without write permission, opened by a user who is
// not root, as a file copied off a CD or made read-only by its owner is.
TEST_P(ReadOnlyFile, IsShownAndNeverWritten)
{
    const ReadOnlyCase& c = GetParam();
    WriteReadOnlyCase(c);
    if (c.exists)
        fs::permissions(DB_FILE_NAME, fs::perms(0444));
    fs::permissions(".", fs::perms(0555));
    const int status = RunInChild([&] {
        if (geteuid() == 0 && (setgid(UNPRIVILEGED_ID) != 0 || setuid(UNPRIVILEGED_ID) != 0))
            _exit(CHILD_SKIPPED);
        CheckReadOnlyOpen(c);
    });
    fs::permissions(".", fs::perms(0755));
    if (status == CHILD_SKIPPED)
        GTEST_SKIP() << "cannot drop from root to an unprivileged user";
    EXPECT_EQ(status, 0) << "the child reported failures or crashed";
    if (c.exists) {
        EXPECT_EQ(FirstDifference(ReadData(), c.file), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Posix, ReadOnlyFile, ::testing::ValuesIn(ReadOnlyCases(true)),
                         [](const auto& info) { return std::string(info.param.name); });

class ReadOnlyMedia : public StoreTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

// Read-only media refuse even root. The check runs in a child all the
// same, so that a store that writes to its read-only view dies there and
// this process still takes the mount away.
TEST_P(ReadOnlyMedia, AreShownAndNeverWritten)
{
    const ReadOnlyCase& c = GetParam();
    const fs::path media = fs::absolute("media");
    fs::create_directory(media);
    {
        InFolder in(media);
        WriteReadOnlyCase(c);
    }
    const ScratchMount readOnly = ScratchMount::ReadOnlyBind(media);
    if (!readOnly.Error().empty())
        GTEST_SKIP() << readOnly.Error();
    InFolder in(media);
    EXPECT_EQ(RunInChild([&] { CheckReadOnlyOpen(c); }), 0)
        << "the child reported failures or crashed";
}

INSTANTIATE_TEST_SUITE_P(Posix, ReadOnlyMedia, ::testing::ValuesIn(ReadOnlyCases(true)),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Too little space --------------------------------------------------------

enum Shortage {
    SMALL_TMPFS,       // a file system smaller than the database
    NEARLY_FULL_TMPFS, // large enough, but mostly taken by another file
    NEARLY_FULL_EXT4,  // the same on ext4, which keeps what fitted of a failed allocation
    FILE_SIZE_LIMIT,   // RLIMIT_FSIZE below the database's size
};

// Less than the database needs, and enough for the files the cases start from.
const uint64_t LEFT_FREE = uint64_t(300) * 1024;

ScratchMount MountFor(Shortage shortage, const fs::path& disk)
{
    switch (shortage) {
    case SMALL_TMPFS:
        return ScratchMount::Tmpfs(disk, 600);
    case NEARLY_FULL_TMPFS:
        return ScratchMount::Tmpfs(disk, 2048);
    case NEARLY_FULL_EXT4:
        return ScratchMount::Ext4(disk, 4096);
    case FILE_SIZE_LIMIT:
        break;
    }
    return ScratchMount::None(disk);
}

struct ShortageCase {
    std::string name;
    Shortage shortage;
    bool exists;           // false: Data.txt is new
    Bytes before;          // its bytes
    uint64_t sparseLength; // when longer than `before`: lengthened to this with a hole
};

void PrintTo(const ShortageCase& c, std::ostream* os)
{
    *os << c.name;
}

Bytes TwoRecordsUpToTheirEnd()
{
    Bytes b = MakeDatabase(NumberedRecords(2));
    b.resize(RecordAt(2) + NODE_USED);
    return b;
}

std::vector<ShortageCase> ShortageCases()
{
    std::vector<ShortageCase> cases;
    const struct {
        const char* name;
        Shortage shortage;
    } shortages[] = {{"SmallTmpfs", SMALL_TMPFS},
                     {"NearlyFullTmpfs", NEARLY_FULL_TMPFS},
                     {"NearlyFullExt4", NEARLY_FULL_EXT4},
                     {"FileSizeLimit", FILE_SIZE_LIMIT}};
    for (const auto& s : shortages) {
        const std::string prefix = s.name;
        cases.push_back({prefix + "NewFile", s.shortage, false, {}, 0});
        cases.push_back({prefix + "ShortFile", s.shortage, true, TwoRecordsUpToTheirEnd(), 0});
        // A file of the full length has all the size it needs, so only a disk
        // without the blocks for its holes refuses it.
        if (s.shortage != FILE_SIZE_LIMIT)
            cases.push_back(
                {prefix + "SparseFile", s.shortage, true, TwoRecordsUpToTheirEnd(), MAP_SIZE});
    }
    return cases;
}

class SpaceCannotBeHad : public StoreTest, public ::testing::WithParamInterface<ShortageCase> {};

// Nothing is written: no view that a later write could fault in, a new
// file gone again, an existing one with its length and every byte. An
// existing file is read all the same, as a read-only one is, where only
// the disk's room was wanting.
TEST_P(SpaceCannotBeHad, NothingIsWrittenAndAFileThereIsShown)
{
    const ShortageCase& c = GetParam();
    const fs::path disk = fs::absolute("disk");
    const ScratchMount mounted = MountFor(c.shortage, disk);
    if (!mounted.Error().empty())
        GTEST_SKIP() << mounted.Error();
    InFolder in(disk);
    Bytes expected = c.before;
    if (c.exists) {
        WriteData(c.before);
        if (c.sparseLength > c.before.size()) {
            ASSERT_EQ(truncate(DB_FILE_NAME, off_t(c.sparseLength)), 0);
            expected.resize(c.sparseLength);
        }
    }
    if (c.shortage == NEARLY_FULL_TMPFS || c.shortage == NEARLY_FULL_EXT4)
        FillDisk("other", LEFT_FREE);
    const uint64_t freeBefore = FreeBytes(".");

    const int status = RunInChild([&] {
        // Only the soft limit, so that it can be lifted again for what the
        // child writes at its end (a coverage build's profile).
        rlimit unlimited;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
        if (c.shortage == FILE_SIZE_LIMIT) {
            // The signal would end the process; ignored, the write fails.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {600000, unlimited.rlim_max};
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        // A limit on the file's size is the process's, not the disk's.
        const DbStatus why = c.shortage == FILE_SIZE_LIMIT ? DB_NOT_OPENED : DB_NO_ROOM;
        DbMapping mapping;
        EXPECT_EQ(MapForWriting(DB_FILE_NAME, &mapping), why);
        EXPECT_EQ(mapping.view, nullptr);
        const bool shown = c.exists && why == DB_NO_ROOM;
        Records records;
        EXPECT_EQ(OpenDatabase(CollectRecord, &records), why);
        EXPECT_EQ(records, shown ? NumberedRecords(2) : Records());
        EXPECT_EQ(pDbView != nullptr, shown);
        EXPECT_EQ(AppendRecord("Yew", "Taxus"), why);
        EXPECT_EQ(AppendRecord("Yew", "Taxus"), why);
        CloseDatabase();
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
    });
    EXPECT_EQ(status, 0) << "the child reported failures or crashed";
    // A failed start must not leave the disk fuller: holes filled half-way
    // could not be given back, and the user's other files need the space.
    // (Only a disk of the test's own is free of other writers.)
    if (c.shortage != FILE_SIZE_LIMIT) {
        EXPECT_GE(FreeBytes("."), freeBefore);
    }

    if (c.exists) {
        EXPECT_EQ(FirstDifference(ReadData(), expected), -1);
    } else {
        EXPECT_FALSE(fs::exists(DB_FILE_NAME)) << "the file made for the open was left behind";
    }
}

INSTANTIATE_TEST_SUITE_P(Posix, SpaceCannotBeHad, ::testing::ValuesIn(ShortageCases()),
                         [](const auto& info) { return info.param.name; });

// Once opened, the database has its space: a disk that fills up afterwards
// takes no add away. Without the reservation the first write to a page
// that has no block faults (SIGBUS) and ends the process.
class DiskFillingUpLater : public StoreTest, public ::testing::WithParamInterface<Shortage> {};

TEST_P(DiskFillingUpLater, TakesEveryAddOnceTheDatabaseIsOpen)
{
    const fs::path disk = fs::absolute("disk");
    const ScratchMount mounted = MountFor(GetParam(), disk);
    if (!mounted.Error().empty())
        GTEST_SKIP() << mounted.Error();
    InFolder in(disk);
    const int status = RunInChild([] {
        Records shown;
        ASSERT_EQ(OpenDatabase(CollectRecord, &shown), DB_OK);
        FillDisk("other", 0);
        for (size_t k = 1; k <= CAPACITY; ++k) {
            const std::string common = "C" + std::to_string(k);
            const std::string scientific = "S" + std::to_string(k);
            ASSERT_EQ(AppendRecord(common.c_str(), scientific.c_str()), DB_OK) << "record " << k;
        }
        CloseDatabase();
    });
    ASSERT_EQ(status, 0) << "the child reported failures or crashed (SIGBUS is " << 128 + SIGBUS
                         << ")";
    EXPECT_EQ(Reload(), NumberedRecords(CAPACITY));
}

INSTANTIATE_TEST_SUITE_P(Posix, DiskFillingUpLater,
                         ::testing::Values(NEARLY_FULL_TMPFS, NEARLY_FULL_EXT4),
                         [](const auto& info) {
                             return std::string(info.param == NEARLY_FULL_EXT4 ? "Ext4" : "Tmpfs");
                         });

} // namespace
