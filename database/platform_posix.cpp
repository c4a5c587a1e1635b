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

static unsigned char* FailMapping()
{
    close(dbFd);
    dbFd = -1;
    return nullptr;
}

unsigned char* MapDatabaseFile(const char* fileName)
{
    dbFd = open(fileName, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (dbFd < 0)
        return nullptr;
    if (flock(dbFd, LOCK_EX | LOCK_NB) != 0)
        return FailMapping();
    struct stat st;
    if (fstat(dbFd, &st) != 0 || !S_ISREG(st.st_mode))
        return FailMapping();
    // Grow, never shrink: of a longer file only the first bytes are used.
    if (st.st_size < off_t(DB_MAP_SIZE) && ftruncate(dbFd, DB_MAP_SIZE) != 0)
        return FailMapping();
    void* pView = mmap(nullptr, DB_MAP_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, dbFd, 0);
    if (pView == MAP_FAILED)
        return FailMapping();
    return static_cast<unsigned char*>(pView);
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
