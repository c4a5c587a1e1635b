// The POSIX layer when a system call fails where no real disk can be made
// to fail on cue: on a file just opened, part-way through a grow whose
// free-space check passed, while the copy of a foreign file is made, and
// in the flushes. The stand-ins go through the platform's table.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform_seam.h"
#include "store_fixture.h"

using namespace image;

namespace {

int FstatFails(int, struct stat*)
{
    errno = EIO;
    return -1;
}

int FlockFails(int, int)
{
    errno = EIO;
    return -1;
}

// Lets the lock's own fstat through: the next one is the grow's.
int fstatsLeft = 0;

int FstatFailsAfterTheLock(int fd, struct stat* st)
{
    if (fstatsLeft-- > 0)
        return fstat(fd, st);
    return FstatFails(fd, st);
}

ssize_t PreadFails(int, void*, size_t, off_t)
{
    errno = EIO;
    return -1;
}

// Reads of more than the magic: those of the read-only copy.
ssize_t PreadFailsPastTheMagic(int fd, void* into, size_t room, off_t at)
{
    if (room > 4)
        return PreadFails(fd, into, room, at);
    return pread(fd, into, room, at);
}

// Data.txt refuses writing, as a read-only file or folder does for a user
// who is not root.
int OpenRefusesWriting(const char* path, int flags, mode_t mode)
{
    if ((flags & O_ACCMODE) != O_RDONLY && strcmp(path, DB_FILE_NAME) == 0) {
        errno = EACCES;
        return -1;
    }
    return open(path, flags, mode);
}

// The folder takes no new file, Data.txt's copy included.
int OpenRefusesNewFiles(const char* path, int flags, mode_t mode)
{
    if (flags & O_CREAT) {
        errno = EACCES;
        return -1;
    }
    return open(path, flags, mode);
}

void* MmapFails(void*, size_t, int, int, int, off_t)
{
    errno = ENOMEM;
    return MAP_FAILED;
}

// Only the mapping of the file itself.
void* SharedMmapFails(void* at, size_t length, int protection, int flags, int fd, off_t offset)
{
    if (flags & MAP_SHARED)
        return MmapFails(at, length, protection, flags, fd, offset);
    return mmap(at, length, protection, flags, fd, offset);
}

int MprotectFails(void*, size_t, int)
{
    errno = ENOMEM;
    return -1;
}

// The free-space check passed; the disk then fills while the file grows,
// which leaves it longer, as ext4 does.
int FallocateRunsOutOfRoom(int fd, off_t, off_t length)
{
    const int grown = ftruncate(fd, length / 2);
    (void)grown;
    return ENOSPC;
}

int FallocateOverTheSizeLimit(int, off_t, off_t)
{
    return EFBIG;
}

int FsyncFails(int)
{
    errno = EIO;
    return -1;
}

int MsyncFails(void*, size_t, int)
{
    errno = EIO;
    return -1;
}

ssize_t WriteRunsOutOfRoom(int, const void*, size_t)
{
    errno = ENOSPC;
    return -1;
}

class PosixCallFails : public StoreTest, public ::testing::WithParamInterface<SeamCase> {};

TEST_P(PosixCallFails, NothingIsLostAndTheCauseIsTold)
{
    RunSeamCase(GetParam());
}

const SeamCase kCases[] = {
    // On a file just opened.
    {"FstatOnANewFile", SEAM_NEW, [] { Substitute("fstat", FstatFails); }, DB_NOT_OPENED, 0,
     DB_NOT_OPENED},
    {"FstatOnAFileWithRecords", SEAM_THREE, [] { Substitute("fstat", FstatFails); }, DB_NOT_OPENED,
     0, DB_NOT_OPENED},
    {"FstatBeforeTheGrow", SEAM_SHORT_TWO,
     [] {
         fstatsLeft = 1;
         Substitute("fstat", FstatFailsAfterTheLock);
     },
     DB_NOT_OPENED, 0, DB_NOT_OPENED},
    {"Flock", SEAM_THREE, [] { Substitute("flock", FlockFails); }, DB_NOT_OPENED, 0, DB_NOT_OPENED},
    {"ReadOfTheMagic", SEAM_THREE, [] { Substitute("pread", PreadFails); }, DB_NOT_OPENED, 0,
     DB_NOT_OPENED},
    // A file that refuses writing, and its read-only copy.
    {"ReadOnlyFileIsShown", SEAM_THREE, [] { Substitute("open", OpenRefusesWriting); }, DB_OK, 3,
     DB_READ_ONLY},
    {"ReadOnlyFolderWithoutAFile", SEAM_NEW, [] { Substitute("open", OpenRefusesWriting); },
     DB_READ_ONLY, 0, DB_READ_ONLY},
    {"ReadOfAReadOnlyFile", SEAM_THREE,
     [] {
         Substitute("open", OpenRefusesWriting);
         Substitute("pread", PreadFailsPastTheMagic);
     },
     DB_NOT_OPENED, 0, DB_NOT_OPENED},
    {"MprotectOfAReadOnlyCopy", SEAM_THREE,
     [] {
         Substitute("open", OpenRefusesWriting);
         Substitute("mprotect", MprotectFails);
     },
     DB_NOT_OPENED, 0, DB_NOT_OPENED},
    {"MemoryForAReadOnlyCopy", SEAM_THREE,
     [] {
         Substitute("open", OpenRefusesWriting);
         Substitute("mmap", MmapFails);
     },
     DB_NOT_OPENED, 0, DB_NOT_OPENED},
    // The grow.
    {"AllocationRunsOutOfRoomOnANewFile", SEAM_NEW,
     [] { Substitute("posix_fallocate", FallocateRunsOutOfRoom); }, DB_NO_ROOM, 0, DB_NO_ROOM},
    {"AllocationRunsOutOfRoomOnAShortFile", SEAM_SHORT_TWO,
     [] { Substitute("posix_fallocate", FallocateRunsOutOfRoom); }, DB_NO_ROOM, 2, DB_NO_ROOM},
    {"ShortFileWithoutRoomCannotBeRead", SEAM_SHORT_TWO,
     [] {
         Substitute("posix_fallocate", FallocateRunsOutOfRoom);
         Substitute("pread", PreadFailsPastTheMagic);
     },
     DB_NOT_OPENED, 0, DB_NOT_OPENED},
    {"AllocationOverTheSizeLimit", SEAM_SHORT_TWO,
     [] { Substitute("posix_fallocate", FallocateOverTheSizeLimit); }, DB_NOT_OPENED, 0,
     DB_NOT_OPENED},
    {"MappingAfterTheGrow", SEAM_SHORT_TWO, [] { Substitute("mmap", SharedMmapFails); },
     DB_NOT_OPENED, 0, DB_NOT_OPENED},
    {"GrownLengthOfANewFileNotDurable", SEAM_NEW, [] { Substitute("fsync", FsyncFails); },
     DB_NOT_SAVED, 0, DB_NOT_SAVED},
    {"GrownLengthOfAShortFileNotDurable", SEAM_SHORT_TWO, [] { Substitute("fsync", FsyncFails); },
     DB_NOT_SAVED, 0, DB_NOT_SAVED},
    {"NewHeaderNotDurable", SEAM_NEW, [] { Substitute("msync", MsyncFails); }, DB_NOT_SAVED, 0,
     DB_NOT_SAVED},
    // The copy of a file that is not a database.
    {"CopyRunsOutOfRoom", SEAM_NOTES, [] { Substitute("write", WriteRunsOutOfRoom); },
     DB_NOT_A_DATABASE_KEPT, 0, DB_NOT_A_DATABASE_KEPT},
    {"CopyNotDurable", SEAM_NOTES, [] { Substitute("fsync", FsyncFails); }, DB_NOT_A_DATABASE_KEPT,
     0, DB_NOT_A_DATABASE_KEPT},
    {"FolderRefusesTheCopy", SEAM_NOTES, [] { Substitute("open", OpenRefusesNewFiles); },
     DB_NOT_A_DATABASE_KEPT, 0, DB_NOT_A_DATABASE_KEPT},
    {"ForeignFileCannotGrowOnceCopied", SEAM_NOTES,
     [] { Substitute("posix_fallocate", FallocateRunsOutOfRoom); }, DB_NOT_A_DATABASE, 0,
     DB_NO_ROOM},
};

INSTANTIATE_TEST_SUITE_P(Posix, PosixCallFails, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What msync was asked.
struct SyncCall {
    void* at;
    size_t length;
    int flags;
};
std::vector<SyncCall> syncCalls;

int RecordMsync(void* at, size_t length, int flags)
{
    syncCalls.push_back({at, length, flags});
    return msync(at, length, flags);
}

// msync takes whole pages from a page's first byte: the range is widened
// down to its page, never cut.
TEST_F(StoreTest, FlushSyncsThePagesThatHoldTheRange)
{
    DbMapping mapping;
    ASSERT_EQ(MapForWriting(DB_FILE_NAME, &mapping), DB_OK);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const struct {
        uint32_t offset, length;
    } ranges[] = {{0, 77}, {16605, 136}, {uint32_t(page) - 4, 8}, {MAP_SIZE - 136, 136}};
    Substitute("msync", RecordMsync);
    for (const auto& r : ranges) {
        syncCalls.clear();
        EXPECT_TRUE(FlushDatabaseFile(&mapping, r.offset, r.length));
        ASSERT_EQ(syncCalls.size(), 1u);
        const size_t start = r.offset - r.offset % page;
        EXPECT_EQ(syncCalls[0].at, mapping.view + start) << r.offset;
        EXPECT_EQ(syncCalls[0].length, r.offset + r.length - start) << r.offset;
        EXPECT_EQ(syncCalls[0].flags, MS_SYNC);
    }
    syncCalls.clear();
    EXPECT_FALSE(FlushDatabaseFile(&mapping, MAP_SIZE - 8, 9)) << "a range past the view";
    EXPECT_TRUE(syncCalls.empty());
    Substitute("msync", MsyncFails);
    EXPECT_FALSE(FlushDatabaseFile(&mapping, 0, 77));
    CloseDatabaseFile(&mapping);
}

int KeepMsync(void* at, size_t length, int flags)
{
    KeepFlushedRange(at, length);
    return msync(at, length, flags);
}

int MsyncFailsAfter(void* at, size_t length, int flags)
{
    return FlushLetThrough() ? msync(at, length, flags) : MsyncFails(at, length, flags);
}

TEST_F(StoreTest, AddFlushesItsNodeThenItsLink)
{
    CheckAddFlushes("msync", KeepMsync, MsyncFailsAfter);
}

TEST_F(StoreTest, SystemCallsCanBePutBack)
{
    CheckCallsCanBePutBack("fstat", FstatFails, "CreateFileA");
}

} // namespace
