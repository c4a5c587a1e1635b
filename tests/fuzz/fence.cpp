#include "fence.h"

#include <sys/mman.h>
#include <unistd.h>

#include <sanitizer/asan_interface.h>

#include <cstdio>
#include <cstdlib>

#include "database.h"

extern "C" void* __real_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset);
extern "C" int __real_munmap(void* addr, size_t length);

static unsigned char* pFenceBase;
static size_t fenceSize;
static unsigned char* pFencedView;

const unsigned char* FencedView()
{
    return pFencedView;
}

// Only a mapping of a file of the database's size is fenced; anything else
// (the sanitizer's own, a read-only copy's anonymous memory) goes straight
// through.
extern "C" void* __wrap_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset)
{
    if (fd < 0 || length != DB_MAP_SIZE || addr != nullptr || pFencedView)
        return __real_mmap(addr, length, prot, flags, fd, offset);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t mapped = (length + page - 1) / page * page;
    const size_t total = page + mapped + page;
    void* pBase =
        __real_mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pBase == MAP_FAILED)
        return MAP_FAILED;
    unsigned char* base = static_cast<unsigned char*>(pBase);
    void* pView = __real_mmap(base + page, length, prot, flags | MAP_FIXED, fd, offset);
    if (pView == MAP_FAILED) {
        __real_munmap(base, total);
        return MAP_FAILED;
    }
    pFenceBase = base;
    fenceSize = total;
    pFencedView = base + page;
    ASAN_POISON_MEMORY_REGION(pFencedView + length, mapped - length);
    return pView;
}

extern "C" int __wrap_munmap(void* addr, size_t length)
{
    if (!pFencedView || addr != pFencedView)
        return __real_munmap(addr, length);
    if (length != DB_MAP_SIZE) {
        fprintf(stderr, "store fuzz: the store unmapped %zu bytes of its view\n", length);
        abort();
    }
    ASAN_UNPOISON_MEMORY_REGION(pFenceBase, fenceSize);
    const int result = __real_munmap(pFenceBase, fenceSize);
    pFenceBase = nullptr;
    pFencedView = nullptr;
    return result;
}
