// The session's file on POSIX systems: Data.txt locked, given its disk
// space at once and mapped with mmap, or read into a read-only copy.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "database.h"
#include "image.h"
#include "platform.h"

// The lock stands in for Windows' unshared open: the descriptor that holds
// it stays open as long as the view. DB_IN_USE where another opener holds
// the lock.
static DbStatus LockFile(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? DB_IN_USE : DB_NOT_OPENED;
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? DB_OK : DB_NOT_OPENED;
}

// Gives the first DB_MAP_SIZE bytes blocks of their own now, so that no
// write to the mapping can fail later for want of space. A shorter file
// grows with zeros; holes in a longer one are filled with zeros and every
// byte already there stays. On failure the file has its old length again.
static DbStatus ReserveSpace(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return DB_NOT_OPENED;
    const bool shorter = st.st_size < off_t(DB_MAP_SIZE);
    const uint64_t allocated = uint64_t(st.st_blocks) * 512;
    if (!shorter && allocated >= uint64_t(st.st_size))
        return DB_OK;
    // Blocks that a failed call has given to holes are not taken back, so
    // a reservation that cannot succeed must not start: it would take the
    // disk's last free space.
    struct statvfs volume;
    if (allocated < DB_MAP_SIZE && fstatvfs(fd, &volume) == 0 &&
        uint64_t(volume.f_bavail) * volume.f_frsize < DB_MAP_SIZE - allocated)
        return DB_NO_ROOM;
    const int error = posix_fallocate(fd, 0, DB_MAP_SIZE);
    if (error == 0)
        return DB_OK;
    if (shorter) {
        // Whatever the failed call managed to add goes again.
        const int failed = ftruncate(fd, st.st_size);
        (void)failed;
    }
    // A limit on the process's file size is no disk's want of room.
    return error == ENOSPC || error == EDQUOT ? DB_NO_ROOM : DB_NOT_OPENED;
}

// The cause of a failed open or create.
static DbStatus OpenFailure(int error)
{
    return error == ENOSPC || error == EDQUOT ? DB_NO_ROOM : DB_NOT_OPENED;
}

// On failure *pOpenError is the open's errno, or 0 when the file opened
// and a later step failed.
static DbStatus MapWritable(const char* fileName, DbMapping* pMapping, int* pOpenError)
{
    bool created = false;
    int fd = open(fileName, O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = open(fileName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = fd >= 0;
    }
    *pOpenError = fd < 0 ? errno : 0;
    if (fd < 0)
        return OpenFailure(*pOpenError);
    void* pView = MAP_FAILED;
    DbStatus why = LockFile(fd);
    if (why == DB_OK)
        why = ReserveSpace(fd);
    if (why == DB_OK)
        pView = mmap(nullptr, DB_MAP_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pView == MAP_FAILED) {
        if (created)
            unlink(fileName);
        close(fd);
        return why == DB_OK ? DB_NOT_OPENED : why;
    }
    *pMapping = {static_cast<unsigned char*>(pView), true, fd, 0};
    return DB_OK;
}

static int32_t ReadChunk(void* source, unsigned char* into, uint32_t room)
{
    const int fd = *static_cast<const int*>(source);
    for (;;) {
        const ssize_t got = read(fd, into, room);
        if (got >= 0)
            return int32_t(got);
        if (errno != EINTR)
            return -1;
    }
}

// Reads the file's bytes into memory that is then made read-only: a
// shorter file cannot be mapped that far without growing it.
static DbStatus CopyReadOnly(const char* fileName, DbMapping* pMapping)
{
    int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return DB_NOT_OPENED;
    void* pView = MAP_FAILED;
    const DbStatus why = LockFile(fd);
    if (why == DB_OK)
        pView =
            mmap(nullptr, DB_MAP_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    unsigned char* view = pView == MAP_FAILED ? nullptr : static_cast<unsigned char*>(pView);
    if (view &&
        (!FillImageFromFile(view, ReadChunk, &fd) || mprotect(view, DB_MAP_SIZE, PROT_READ) != 0)) {
        munmap(view, DB_MAP_SIZE);
        view = nullptr;
    }
    if (!view) {
        close(fd);
        return why == DB_OK ? DB_NOT_OPENED : why;
    }
    *pMapping = {view, false, fd, 0};
    return DB_OK;
}

bool MapDatabaseFile(const char* fileName, DbMapping* pMapping, DbStatus* pWhy)
{
    *pMapping = {nullptr, false, -1, 0};
    int openError = 0;
    DbStatus why = MapWritable(fileName, pMapping, &openError);
    // Only a file that exists and refuses writing is worth reading.
    if (openError == EACCES || openError == EROFS || openError == EPERM)
        why = CopyReadOnly(fileName, pMapping);
    if (pWhy)
        *pWhy = why;
    return why == DB_OK;
}

bool FlushDatabaseFile(DbMapping* pMapping, uint32_t offset, uint32_t length)
{
    (void)pMapping;
    (void)offset;
    (void)length;
    return true;
}

void UnmapDatabaseFile(DbMapping* pMapping)
{
    if (!pMapping->view)
        return;
    munmap(pMapping->view, DB_MAP_SIZE);
    close(int(pMapping->file));
    *pMapping = {nullptr, false, -1, 0};
}
