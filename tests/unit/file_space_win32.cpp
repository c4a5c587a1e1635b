// What the platform tests ask of Windows about a file's disk space.
#include <windows.h>

#include <stdexcept>

#include "file_space.h"

namespace {

HANDLE OpenOrThrow(const std::string& path, DWORD access)
{
    const HANDLE hFile = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                     OPEN_EXISTING, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path);
    return hFile;
}

} // namespace

// Moving the end of the file allocates nothing; under Wine the new bytes
// are a hole in the Linux file.
void ExtendSparsely(const std::string& path, uint64_t size)
{
    const HANDLE hFile = OpenOrThrow(path, GENERIC_WRITE);
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(size);
    const bool done = SetFilePointerEx(hFile, at, NULL, FILE_BEGIN) && SetEndOfFile(hFile);
    CloseHandle(hFile);
    if (!done)
        throw std::runtime_error("cannot lengthen " + path);
}

// The allocation the system reports: the file's size says nothing about
// holes, and GetCompressedFileSize reports the size under Wine.
uint64_t AllocatedBytes(const std::string& path)
{
    const HANDLE hFile = OpenOrThrow(path, GENERIC_READ);
    FILE_STANDARD_INFO info;
    const bool done = GetFileInformationByHandleEx(hFile, FileStandardInfo, &info, sizeof info);
    CloseHandle(hFile);
    if (!done)
        throw std::runtime_error("cannot look at " + path);
    return uint64_t(info.AllocationSize.QuadPart);
}
