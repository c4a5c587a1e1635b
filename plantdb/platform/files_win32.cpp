// Files on Windows, through the wide API, so that any name the system can
// open works whatever the ANSI code page.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <string>

#include "platform/files.h"

static bool FlushHandle(intptr_t handle)
{
    return FlushFileBuffers(HANDLE(handle)) != 0;
}

PlaceCalls gPlaceCalls = {FlushHandle};

static std::wstring Widen(const char* text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], length);
    wide.resize(size_t(length) - 1);
    return wide;
}

static std::string SystemText(DWORD error)
{
    WCHAR* wide = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<LPWSTR>(&wide), 0, nullptr);
    std::string text;
    if (length > 0) {
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, wide, int(length), nullptr, 0, nullptr, nullptr);
        text.resize(size_t(size > 0 ? size : 0));
        if (size > 0)
            WideCharToMultiByte(CP_UTF8, 0, wide, int(length), &text[0], size, nullptr, nullptr);
    }
    LocalFree(wide);
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "Windows error " + std::to_string(error) : text;
}

static FileError ErrorFromLastError(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return {PROBLEM_NOT_FOUND, ""};
    case ERROR_ACCESS_DENIED:
        return {PROBLEM_ACCESS_DENIED, ""};
    case ERROR_WRITE_PROTECT:
        return {PROBLEM_READ_ONLY, ""};
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return {PROBLEM_IN_USE, ""};
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return {PROBLEM_EXISTS, ""};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return {PROBLEM_NO_SPACE, ""};
    default:
        return {PROBLEM_OTHER, SystemText(error)};
    }
}

static bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FILE* OpenForReading(const char* path, FileError* pError)
{
    *pError = {PROBLEM_NONE, ""};
    const std::wstring wide = Widen(path);
    // Asked first: a folder does not open as a file, and the error that
    // gives does not say why.
    if (IsFolder(wide)) {
        *pError = {PROBLEM_IS_FOLDER, ""};
        return nullptr;
    }
    // Shared for reading only: the program, which opens unshared, waits
    // out the moment of the read instead of changing bytes under it.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *pError = ErrorFromLastError(GetLastError());
        return nullptr;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        *pError = {PROBLEM_NOT_REGULAR, ""};
        return nullptr;
    }
    const int fd = _open_osfhandle(intptr_t(file), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        *pError = {PROBLEM_OTHER, "no file descriptor is free"};
        return nullptr;
    }
    FILE* stream = _fdopen(fd, "rb");
    if (!stream) {
        _close(fd);
        *pError = {PROBLEM_OTHER, "no stream is free"};
    }
    return stream;
}

bool PathExists(const char* path)
{
    // Where the name cannot even be looked up, creating the file fails
    // too, and says why.
    return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReservedDeviceName(const char* path)
{
    // The last part of the path up to its first dot, without the spaces
    // Windows drops from its end, names the device whatever follows.
    const char* name = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':')
            name = p + 1;
    std::string base(name, strcspn(name, "."));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    for (char& c : base)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    static const char* const DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : DEVICES)
        if (base == device)
            return base;
    const bool numbered =
        base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0);
    return numbered && base[3] >= '1' && base[3] <= '9' ? base : "";
}

static bool WriteAll(HANDLE file, const unsigned char* bytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const DWORD chunk = size - done < 1048576 ? DWORD(size - done) : 1048576;
        DWORD wrote = 0;
        if (!WriteFile(file, bytes + done, chunk, &wrote, nullptr))
            return false;
        if (wrote == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        done += wrote;
    }
    return true;
}

// Makes a file of a name of its own beside `path`. Its name ends in .tmp,
// so that one left by a killed process says what it is.
static HANDLE CreateTemporary(const std::wstring& path, std::wstring* pTemporary)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; attempt++) {
        WCHAR suffix[64];
        _snwprintf(suffix, 64, L".plantdb-%lu-%lx-%u.tmp", GetCurrentProcessId(), GetTickCount(),
                   counter++);
        suffix[63] = L'\0';
        *pTemporary = path + suffix;
        HANDLE file = CreateFileW(pTemporary->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

PlaceResult PlaceNewFile(const char* path, const unsigned char* bytes, size_t size,
                         FileError* pError)
{
    const std::wstring wide = Widen(path);
    std::wstring temporary;
    HANDLE file = CreateTemporary(wide, &temporary);
    if (file == INVALID_HANDLE_VALUE) {
        *pError = ErrorFromLastError(GetLastError());
        return PLACE_CANNOT_CREATE;
    }
    const bool written = WriteAll(file, bytes, size) && gPlaceCalls.flushFile(intptr_t(file));
    const DWORD writeError = GetLastError();
    CloseHandle(file);
    if (!written) {
        *pError = ErrorFromLastError(writeError);
        DeleteFileW(temporary.c_str());
        return PLACE_WRITE_FAILED;
    }
    // Without MOVEFILE_REPLACE_EXISTING the move fails where the name is
    // taken; within one folder it is a rename, whole or not at all.
    if (MoveFileExW(temporary.c_str(), wide.c_str(), MOVEFILE_WRITE_THROUGH))
        return PLACE_DONE;
    const DWORD moveError = GetLastError();
    DeleteFileW(temporary.c_str());
    *pError = ErrorFromLastError(moveError);
    return pError->problem == PROBLEM_EXISTS ? PLACE_EXISTS : PLACE_CANNOT_CREATE;
}
