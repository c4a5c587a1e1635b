// What the platform tests ask of a POSIX file system about a file's disk space.
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "file_space.h"

void ExtendSparsely(const std::string& path, uint64_t size)
{
    if (truncate(path.c_str(), off_t(size)) != 0)
        throw std::runtime_error("cannot lengthen " + path);
}

uint64_t AllocatedBytes(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot look at " + path);
    return uint64_t(st.st_blocks) * 512;
}
