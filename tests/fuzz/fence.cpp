// The fuzzer's fenced image buffer.
#include "fence.h"

#include <sys/mman.h>
#include <unistd.h>

#include <sanitizer/asan_interface.h>

#include <cstdio>
#include <cstdlib>

#include "database.h"

static unsigned char* MakeFencedImage()
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages, since mprotect works on nothing smaller: with 4,096-byte pages,
    // 1,000,000 bytes become 1,003,520, which leaves 3,520 bytes of slack to poison.
    const size_t mapped = (DB_MAP_SIZE + page - 1) / page * page;
    // Everything starts out inaccessible and just the middle is opened below, so the first and
    // last pages keep faulting.
    void* pBase = mmap(nullptr, page + mapped + page, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pBase == MAP_FAILED) {
        perror("store fuzz: fenced image");
        abort();
    }
    unsigned char* image = static_cast<unsigned char*>(pBase) + page;
    if (mprotect(image, mapped, PROT_READ | PROT_WRITE) != 0) {
        perror("store fuzz: fenced image");
        abort();
    }
    ASAN_POISON_MEMORY_REGION(image + DB_MAP_SIZE, mapped - DB_MAP_SIZE);
    return image;
}

unsigned char* FencedImage()
{
    static unsigned char* const image = MakeFencedImage();
    return image;
}
