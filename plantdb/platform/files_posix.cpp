// Files on Linux and other POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/files.h"

static bool FlushDescriptor(intptr_t handle)
{
    return fsync(int(handle)) == 0;
}

PlaceCalls gPlaceCalls = {FlushDescriptor};

static FileError ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return {PROBLEM_NOT_FOUND, ""};
    case EACCES:
    case EPERM:
        return {PROBLEM_ACCESS_DENIED, ""};
    case EISDIR:
        return {PROBLEM_IS_FOLDER, ""};
    case EEXIST:
        return {PROBLEM_EXISTS, ""};
    case ENOSPC:
    case EDQUOT:
        return {PROBLEM_NO_SPACE, ""};
    case EROFS:
        return {PROBLEM_READ_ONLY, ""};
    default:
        return {PROBLEM_OTHER, strerror(error)};
    }
}

static bool TypeAllowed(mode_t mode, FileError* pError)
{
    if (S_ISREG(mode))
        return true;
    *pError = {S_ISDIR(mode) ? PROBLEM_IS_FOLDER : PROBLEM_NOT_REGULAR, ""};
    return false;
}

FILE* OpenForReading(const char* path, FileError* pError)
{
    *pError = {PROBLEM_NONE, ""};
    // Non-blocking, since opening a FIFO would wait for its writer; the
    // type is asked of what was opened.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *pError = ErrorFromErrno(errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !TypeAllowed(st.st_mode, pError) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        if (pError->problem == PROBLEM_NONE)
            *pError = ErrorFromErrno(errno);
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        *pError = ErrorFromErrno(errno);
        close(fd);
    }
    return file;
}

bool PathExists(const char* path)
{
    // Where the name cannot even be looked up, creating the file fails
    // too, and says why.
    struct stat st;
    return lstat(path, &st) == 0;
}

std::string ReservedDeviceName(const char*)
{
    return "";
}

static bool WriteAll(int fd, const unsigned char* bytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = write(fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = ENOSPC;
            return false;
        }
        done += size_t(wrote);
    }
    return true;
}

// Makes a file of a name of its own beside `path`. Its name ends in .tmp,
// so that one left by a killed process says what it is.
static int CreateTemporary(const std::string& path, std::string* pTemporary)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; attempt++) {
        char suffix[64];
        snprintf(suffix, sizeof suffix, ".plantdb-%ld-%lx-%u.tmp", long(getpid()),
                 long(time(nullptr)), counter++);
        *pTemporary = path + suffix;
        const int fd = open(pTemporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The folder's own entry for the new name reaches the disk only when the
// folder is flushed too. Where that cannot be done, the file is in place
// all the same.
static void FlushFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const int flushed = fsync(fd);
    (void)flushed;
    close(fd);
}

// Gives the temporary file the name `path` unless that name is taken.
// renameat2 does it in one step; where the file system lacks it, a second
// link is made and the temporary name removed.
static PlaceResult MoveIntoPlace(const std::string& temporary, const char* path, int* pError)
{
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path, RENAME_NOREPLACE) == 0)
        return PLACE_DONE;
    *pError = errno;
    if (*pError == EINVAL || *pError == ENOSYS || *pError == ENOTSUP) {
        if (link(temporary.c_str(), path) == 0) {
            unlink(temporary.c_str());
            return PLACE_DONE;
        }
        *pError = errno;
    }
    return *pError == EEXIST ? PLACE_EXISTS : PLACE_CANNOT_CREATE;
}

PlaceResult PlaceNewFile(const char* path, const unsigned char* bytes, size_t size,
                         FileError* pError)
{
    std::string temporary;
    const int fd = CreateTemporary(path, &temporary);
    if (fd < 0) {
        *pError = ErrorFromErrno(errno);
        return PLACE_CANNOT_CREATE;
    }
    const bool written = WriteAll(fd, bytes, size) && gPlaceCalls.flushFile(fd);
    const int writeError = errno;
    if (close(fd) != 0 || !written) {
        *pError = ErrorFromErrno(written ? errno : writeError);
        unlink(temporary.c_str());
        return PLACE_WRITE_FAILED;
    }
    int moveError = 0;
    const PlaceResult result = MoveIntoPlace(temporary, path, &moveError);
    if (result != PLACE_DONE) {
        *pError = ErrorFromErrno(moveError);
        unlink(temporary.c_str());
        return result;
    }
    FlushFolderOf(path);
    return PLACE_DONE;
}
