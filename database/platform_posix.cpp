// The session's file on POSIX systems: Data.txt locked, given its disk
// space and mapped with mmap, or read into memory of its own for a
// read-only copy, every system call made through a table that tests may
// point elsewhere.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "database.h"
#include "platform.h"
#include "platform_shared.h"

// open() is variadic, which a table of typed pointers cannot hold.
static int OpenPath(const char* path, int flags, mode_t mode)
{
    return open(path, flags, mode);
}

struct SystemCalls {
    int (*open)(const char*, int, mode_t);
    int (*close)(int);
    int (*fstat)(int, struct stat*);
    int (*fstatvfs)(int, struct statvfs*);
    int (*flock)(int, int);
    int (*posix_fallocate)(int, off_t, off_t);
    int (*ftruncate)(int, off_t);
    ssize_t (*pread)(int, void*, size_t, off_t);
    ssize_t (*write)(int, const void*, size_t);
    void* (*mmap)(void*, size_t, int, int, int, off_t);
    int (*munmap)(void*, size_t);
    int (*mprotect)(void*, size_t, int);
    int (*msync)(void*, size_t, int);
    int (*fsync)(int);
    int (*unlink)(const char*);
};

static const SystemCalls SYSTEM_OWN = {
    OpenPath, close, fstat,  fstatvfs, flock, posix_fallocate, ftruncate, pread,
    write,    mmap,  munmap, mprotect, msync, fsync,           unlink,
};
static SystemCalls sys = SYSTEM_OWN;

static const SystemCallName SYSTEM_CALL_NAMES[] = {
    SYSTEM_CALL_NAME(open),      SYSTEM_CALL_NAME(close),  SYSTEM_CALL_NAME(fstat),
    SYSTEM_CALL_NAME(fstatvfs),  SYSTEM_CALL_NAME(flock),  SYSTEM_CALL_NAME(posix_fallocate),
    SYSTEM_CALL_NAME(ftruncate), SYSTEM_CALL_NAME(pread),  SYSTEM_CALL_NAME(write),
    SYSTEM_CALL_NAME(mmap),      SYSTEM_CALL_NAME(munmap), SYSTEM_CALL_NAME(mprotect),
    SYSTEM_CALL_NAME(msync),     SYSTEM_CALL_NAME(fsync),  SYSTEM_CALL_NAME(unlink),
};

const SystemCallTable PLATFORM_CALLS = {&sys, &SYSTEM_OWN, sizeof sys, SYSTEM_CALL_NAMES,
                                        sizeof SYSTEM_CALL_NAMES / sizeof SYSTEM_CALL_NAMES[0]};

static const DbMapping CLOSED = {nullptr, nullptr, false, false, false, -1, 0};

// One buffer for the copy of a file that is not a database.
static unsigned char fileChunk[65536];

// The lock stands in for Windows' unshared open: the descriptor that holds
// it stays open as long as the file is. DB_IN_USE where another opener
// holds the lock.
static DbStatus LockFile(int fd)
{
    if (sys.flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? DB_IN_USE : DB_NOT_OPENED;
    struct stat st;
    return sys.fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? DB_OK : DB_NOT_OPENED;
}

// Refused rights on a writing open mean a read-only file, folder or
// medium, which the session answers with a reading open; that open finding
// no file means there is nothing to show in a place that takes none.
static DbStatus OpenFailure(int error, bool forWriting)
{
    if (error == EACCES || error == EROFS || error == EPERM)
        return forWriting ? DB_READ_ONLY : DB_NOT_OPENED;
    if (error == ENOENT && !forWriting)
        return DB_READ_ONLY;
    return error == ENOSPC || error == EDQUOT ? DB_NO_ROOM : DB_NOT_OPENED;
}

DbStatus OpenDatabaseFile(const char* fileName, bool forWriting, DbMapping* pMapping)
{
    *pMapping = CLOSED;
    bool created = false;
    int fd = -1;
    if (forWriting) {
        fd = sys.open(fileName, O_RDWR | O_CLOEXEC, 0);
        if (fd < 0 && errno == ENOENT) {
            fd = sys.open(fileName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            created = fd >= 0;
        }
    } else {
        // Not blocked by a FIFO of that name, which the lock then refuses.
        fd = sys.open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    }
    if (fd < 0)
        return OpenFailure(errno, forWriting);
    const DbStatus why = LockFile(fd);
    if (why != DB_OK) {
        sys.close(fd);
        if (created)
            sys.unlink(fileName);
        return why;
    }
    *pMapping = {fileName, nullptr, forWriting, false, created, fd, 0};
    return DB_OK;
}

int32_t ReadDatabaseFile(const DbMapping* pMapping, uint64_t offset, unsigned char* into,
                         uint32_t room)
{
    for (;;) {
        const ssize_t got = sys.pread(int(pMapping->file), into, room, off_t(offset));
        if (got >= 0)
            return int32_t(got);
        if (errno != EINTR)
            return -1;
    }
}

// A file's disk space before a reservation, so that a failed one can be
// undone.
struct FileSpace {
    off_t size;
    bool grown; // the reservation lengthened the file
};

// Gives the first DB_MAP_SIZE bytes blocks of their own now, so that no
// write to the mapping can fail later for want of space. A shorter file
// grows with zeros; holes in a longer one are filled with zeros and every
// byte already there stays. On failure the file has its old length again.
static DbStatus ReserveSpace(int fd, FileSpace* pBefore)
{
    struct stat st;
    if (sys.fstat(fd, &st) != 0)
        return DB_NOT_OPENED;
    const bool shorter = st.st_size < off_t(DB_MAP_SIZE);
    *pBefore = {st.st_size, false};
    const uint64_t allocated = uint64_t(st.st_blocks) * 512;
    if (!shorter && allocated >= uint64_t(st.st_size))
        return DB_OK;
    // Blocks that a failed call has given to holes are not taken back, so
    // a reservation that cannot succeed must not start: it would take the
    // disk's last free space.
    struct statvfs volume;
    if (allocated < DB_MAP_SIZE && sys.fstatvfs(fd, &volume) == 0 &&
        uint64_t(volume.f_bavail) * volume.f_frsize < DB_MAP_SIZE - allocated)
        return DB_NO_ROOM;
    const int error = sys.posix_fallocate(fd, 0, DB_MAP_SIZE);
    DbStatus why = DB_OK;
    if (error != 0) {
        // A limit on the process's file size is no disk's want of room.
        why = error == ENOSPC || error == EDQUOT ? DB_NO_ROOM : DB_NOT_OPENED;
    } else if (shorter && sys.fsync(fd) != 0) {
        // The new length, which the records will lie in, must survive a
        // power cut as the records do.
        why = DB_NOT_SAVED;
    }
    if (why == DB_OK) {
        pBefore->grown = shorter;
        return DB_OK;
    }
    // Whatever the failed call managed to add goes again.
    if (shorter) {
        const int undone = sys.ftruncate(fd, st.st_size);
        (void)undone;
    }
    return why;
}

unsigned char* AllocateViewMemory()
{
    void* pView =
        sys.mmap(nullptr, DB_MAP_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pView == MAP_FAILED ? nullptr : static_cast<unsigned char*>(pView);
}

bool MakeViewMemoryReadOnly(unsigned char* view)
{
    return sys.mprotect(view, DB_MAP_SIZE, PROT_READ) == 0;
}

void FreeViewMemory(unsigned char* view)
{
    sys.munmap(view, DB_MAP_SIZE);
}

DbStatus MapDatabaseFile(DbMapping* pMapping)
{
    if (!pMapping->forWriting)
        return DB_NOT_OPENED;
    const int fd = int(pMapping->file);
    FileSpace before;
    const DbStatus why = ReserveSpace(fd, &before);
    if (why != DB_OK)
        return why;
    void* pView = sys.mmap(nullptr, DB_MAP_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pView == MAP_FAILED) {
        if (before.grown) {
            const int undone = sys.ftruncate(fd, before.size);
            (void)undone;
        }
        return DB_NOT_OPENED;
    }
    pMapping->view = static_cast<unsigned char*>(pView);
    pMapping->writable = true;
    return DB_OK;
}

// Writes all `length` bytes, however many calls that takes.
static bool WriteAll(int fd, const unsigned char* bytes, size_t length)
{
    while (length > 0) {
        const ssize_t put = sys.write(fd, bytes, length);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        length -= size_t(put);
    }
    return true;
}

// A new name lasts through a power cut only once its folder is on disk.
static bool SyncFolderOf(const char* fileName)
{
    const char* pSlash = strrchr(fileName, '/');
    char folder[4096] = ".";
    if (pSlash) {
        const size_t length = size_t(pSlash - fileName) + (pSlash == fileName ? 1 : 0);
        if (length >= sizeof folder)
            return false;
        memcpy(folder, fileName, length);
        folder[length] = '\0';
    }
    const int fd = sys.open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool synced = sys.fsync(fd) == 0;
    sys.close(fd);
    return synced;
}

bool CopyDatabaseFile(const DbMapping* pMapping, const char* copyName, bool* pNameTaken)
{
    *pNameTaken = false;
    const int out = sys.open(copyName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        *pNameTaken = errno == EEXIST;
        return false;
    }
    bool copied = true;
    for (uint64_t offset = 0; copied;) {
        const int32_t got = ReadDatabaseFile(pMapping, offset, fileChunk, sizeof fileChunk);
        if (got == 0)
            break;
        copied = got > 0 && WriteAll(out, fileChunk, size_t(got));
        offset += uint32_t(got > 0 ? got : 0);
    }
    copied = copied && sys.fsync(out) == 0;
    copied = sys.close(out) == 0 && copied;
    copied = copied && SyncFolderOf(copyName);
    if (!copied)
        sys.unlink(copyName);
    return copied;
}

bool FlushViewRange(const DbMapping* pMapping, uint32_t offset, uint32_t length)
{
    // msync takes whole pages, from a page's first byte; the view begins
    // at one.
    const uint32_t page = uint32_t(sysconf(_SC_PAGESIZE));
    const uint32_t start = offset - offset % page;
    return sys.msync(pMapping->view + start, size_t(offset - start) + length, MS_SYNC) == 0;
}

void CloseDatabaseFile(DbMapping* pMapping)
{
    if (pMapping->view)
        sys.munmap(pMapping->view, DB_MAP_SIZE);
    if (pMapping->file >= 0)
        sys.close(int(pMapping->file));
    *pMapping = CLOSED;
}

void RemoveDatabaseFile(const char* fileName)
{
    sys.unlink(fileName);
}
