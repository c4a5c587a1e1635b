#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "database.h"
#include "platform.h"

// Kept open while the view exists: it carries the lock that stands in for
// Windows' unshared open.
static int dbFd = -1;

static unsigned char* MapLockedFile(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    // Grow, never shrink: of a longer file only the first bytes are used.
    if (st.st_size < off_t(DB_MAP_SIZE) && ftruncate(fd, DB_MAP_SIZE) != 0)
        return nullptr;
    void* pView = mmap(nullptr, DB_MAP_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return pView == MAP_FAILED ? nullptr : static_cast<unsigned char*>(pView);
}

unsigned char* MapDatabaseFile(const char* fileName)
{
    const int fd = open(fileName, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    unsigned char* view = MapLockedFile(fd);
    if (!view) {
        close(fd);
        return nullptr;
    }
    dbFd = fd;
    return view;
}

void UnmapDatabaseFile(unsigned char* view)
{
    munmap(view, DB_MAP_SIZE);
    close(dbFd);
    dbFd = -1;
}

void ShowPlatformMessage(const char* text)
{
    fprintf(stderr, "%s\n", text);
}
