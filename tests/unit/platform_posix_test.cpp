// The POSIX layer where the disk or the user's rights say no: a Data.txt
// that cannot be written, a disk too small for the database, a file size
// limit, and a disk that fills up after the open.
//
// Root may write any file whatever its mode, so a read-only file is had by
// dropping to an unprivileged user in a forked child, and read-only media
// by a read-only bind mount. A small disk is a tmpfs mounted in the test's
// folder; those need root and are skipped, saying why, without it.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform.h"
#include "read_only.h"
#include "store_fixture.h"

using namespace image;
namespace fs = std::filesystem;

namespace {

const uid_t UNPRIVILEGED_ID = 65534; // nobody
const int CHILD_SKIPPED = 77;

// Runs `body` in a forked child and returns how the child ended: its exit
// status (1 when an expectation failed there, whose report the child
// prints), or 128 and the signal that ended it.
int RunInChild(const std::function<void()>& body)
{
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        fflush(stdout);
        fflush(stderr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file system mounted on a folder for the length of a test. The folder
// is made; mounting needs root, and `Error()` tells why it failed.
class Mount {
  public:
    static Mount Tmpfs(const fs::path& target, size_t kilobytes)
    {
        fs::create_directory(target);
        const std::string options = "size=" + std::to_string(kilobytes) + "k";
        return Mount(target, mount("tmpfs", target.c_str(), "tmpfs", 0, options.c_str()) == 0);
    }

    // Only the folder, for a test that needs no file system of its own.
    static Mount None(const fs::path& target)
    {
        fs::create_directory(target);
        return Mount(target, false, 0);
    }

    // `target` over itself, read-only from then on.
    static Mount ReadOnlyBind(const fs::path& target)
    {
        if (mount(target.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return Mount(target, false);
        Mount bound(target, true);
        if (mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            bound.error_ = errno;
        return bound;
    }

    Mount(Mount&& other) noexcept
        : target_(other.target_), mounted_(other.mounted_), error_(other.error_)
    {
        other.mounted_ = false;
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    ~Mount()
    {
        if (mounted_)
            umount2(target_.c_str(), MNT_DETACH);
    }

    // Empty when the mount is in place.
    std::string Error() const
    {
        return error_ == 0 ? std::string()
                           : "cannot mount on " + target_.string() + ": " + strerror(error_) +
                                 (geteuid() != 0 ? " (this needs root)" : "");
    }

  private:
    Mount(fs::path target, bool mounted) : Mount(std::move(target), mounted, mounted ? 0 : errno) {}
    Mount(fs::path target, bool mounted, int error)
        : target_(std::move(target)), mounted_(mounted), error_(error)
    {
    }

    fs::path target_;
    bool mounted_;
    int error_;
};

// Works in `folder` until the end of the scope.
class InFolder {
  public:
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path())
    {
        fs::current_path(folder);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    ~InFolder()
    {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
    }

  private:
    fs::path previous_;
};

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

// Read-only media refuse even root, so the check runs in this process.
TEST_P(ReadOnlyMedia, AreShownAndNeverWritten)
{
    const ReadOnlyCase& c = GetParam();
    const fs::path media = fs::absolute("media");
    fs::create_directory(media);
    {
        InFolder in(media);
        WriteReadOnlyCase(c);
    }
    const Mount readOnly = Mount::ReadOnlyBind(media);
    if (!readOnly.Error().empty())
        GTEST_SKIP() << readOnly.Error();
    InFolder in(media);
    CheckReadOnlyOpen(c);
}

INSTANTIATE_TEST_SUITE_P(Posix, ReadOnlyMedia, ::testing::ValuesIn(ReadOnlyCases(true)),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Too little space --------------------------------------------------------

enum Shortage {
    SMALL_DISK,       // a file system smaller than the database
    NEARLY_FULL_DISK, // large enough, but mostly taken by another file
    FILE_SIZE_LIMIT,  // RLIMIT_FSIZE below the database's size
};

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
    } shortages[] = {{"SmallDisk", SMALL_DISK},
                     {"NearlyFullDisk", NEARLY_FULL_DISK},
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

// The open fails as a whole: no view that a later write could fault in, a
// new file gone again, an existing one with its length and every byte.
TEST_P(SpaceCannotBeHad, TheOpenFailsAndTheFileIsAsItWas)
{
    const ShortageCase& c = GetParam();
    const fs::path disk = fs::absolute("disk");
    const Mount mounted = c.shortage == SMALL_DISK         ? Mount::Tmpfs(disk, 600)
                          : c.shortage == NEARLY_FULL_DISK ? Mount::Tmpfs(disk, 1200)
                                                           : Mount::None(disk);
    if (!mounted.Error().empty())
        GTEST_SKIP() << mounted.Error();
    InFolder in(disk);
    if (c.shortage == NEARLY_FULL_DISK)
        WriteFileBytes("other", Bytes(700 * 1024, 'o'));
    Bytes expected = c.before;
    if (c.exists) {
        WriteData(c.before);
        if (c.sparseLength > c.before.size()) {
            ASSERT_EQ(truncate(DB_FILE_NAME, off_t(c.sparseLength)), 0);
            expected.resize(c.sparseLength);
        }
    }

    const int status = RunInChild([&] {
        if (c.shortage == FILE_SIZE_LIMIT) {
            // The signal would end the process; ignored, the write fails.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {600000, 600000};
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        DbMapping mapping;
        EXPECT_FALSE(MapDatabaseFile(DB_FILE_NAME, &mapping));
        EXPECT_EQ(mapping.view, nullptr);
        Records shown;
        EXPECT_EQ(OpenDatabase(CollectRecord, &shown), DB_NOT_OPENED);
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(pDbView, nullptr);
        EXPECT_EQ(AppendRecord("Yew", "Taxus"), DB_NOT_OPENED);
        CloseDatabase();
    });
    EXPECT_EQ(status, 0) << "the child reported failures or crashed";

    if (c.exists) {
        EXPECT_EQ(FirstDifference(ReadData(), expected), -1);
    } else {
        std::error_code error;
        const bool gone = !fs::exists(DB_FILE_NAME) || fs::file_size(DB_FILE_NAME, error) == 0;
        EXPECT_TRUE(gone) << "the new file was left with bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Posix, SpaceCannotBeHad, ::testing::ValuesIn(ShortageCases()),
                         [](const auto& info) { return info.param.name; });

// Once opened, the database has its space: a disk that fills up afterwards
// takes no add away. Without the reservation the first write to a page
// that has no block faults (SIGBUS) and ends the process.
TEST_F(StoreTest, SpaceInHandTakesEveryAddOnADiskThatFillsUpLater)
{
    const fs::path disk = fs::absolute("disk");
    const Mount mounted = Mount::Tmpfs(disk, 1200);
    if (!mounted.Error().empty())
        GTEST_SKIP() << mounted.Error();
    InFolder in(disk);
    const int status = RunInChild([] {
        Records shown;
        ASSERT_EQ(OpenDatabase(CollectRecord, &shown), DB_OK);
        // Fill the disk to its last block.
        const int fd = open("filler", O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ASSERT_GE(fd, 0);
        static const char block[4096] = {};
        while (write(fd, block, sizeof block) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        close(fd);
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

} // namespace
