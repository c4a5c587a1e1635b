// The session's file on Windows: Data.txt opened unshared, given its disk
// space at once and mapped, or read into a read-only copy.
#include <windows.h>

#include "database.h"
#include "image.h"
#include "platform.h"

// FILE_STANDARD_INFO, spelled out here so that the program does not depend
// on how new the headers are; the function that fills it is looked up at
// run time, since systems before Vista lack it and the exe must still load.
struct StandardFileInfo {
    LARGE_INTEGER allocationSize;
    LARGE_INTEGER endOfFile;
    DWORD numberOfLinks;
    BOOLEAN deletePending;
    BOOLEAN directory;
};
static const int FILE_STANDARD_INFO_CLASS = 1; // FileStandardInfo
typedef BOOL(WINAPI* GetFileInformationByHandleExProc)(HANDLE, int, LPVOID, DWORD);

// One buffer for zeros and for the bytes read back when holes are filled.
static unsigned char fileChunk[65536];

// How many bytes of disk space the file has. False where the system cannot
// tell; the file is then taken as it is.
static bool GetAllocatedSize(HANDLE hFile, LONGLONG* pAllocated)
{
    const HMODULE hKernel = GetModuleHandleA("kernel32.dll");
    const FARPROC proc = hKernel ? GetProcAddress(hKernel, "GetFileInformationByHandleEx") : NULL;
    if (!proc)
        return false;
    const GetFileInformationByHandleExProc getInfo =
        reinterpret_cast<GetFileInformationByHandleExProc>(reinterpret_cast<void (*)()>(proc));
    StandardFileInfo info;
    if (!getInfo(hFile, FILE_STANDARD_INFO_CLASS, &info, sizeof info))
        return false;
    *pAllocated = info.allocationSize.QuadPart;
    return true;
}

// False when the volume that holds `fileName` has clearly less free space
// than `needed` bytes. Filling holes cannot be undone, so a fill that would
// fail half-way must not start: it would take the disk's last free space.
static bool VolumeHasRoom(const char* fileName, LONGLONG needed)
{
    // The file's own folder, not the root of its drive: the folder may be
    // a volume of its own mounted there.
    char folder[MAX_PATH] = ".\\";
    const char* pSlash = NULL;
    for (const char* p = fileName; *p; p++)
        if (*p == '\\' || *p == '/')
            pSlash = p;
    if (pSlash) {
        const size_t length = size_t(pSlash - fileName) + 1;
        if (length >= sizeof folder)
            return true;
        CopyMemory(folder, fileName, length);
        folder[length] = '\0';
    }
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(folder, &available, NULL, NULL))
        return true;
    return available.QuadPart >= ULONGLONG(needed);
}

static bool SeekTo(HANDLE hFile, LONGLONG offset)
{
    LARGE_INTEGER at;
    at.QuadPart = offset;
    return SetFilePointerEx(hFile, at, NULL, FILE_BEGIN) != 0;
}

// How much of fileChunk the bytes from `at` up to DB_MAP_SIZE fill.
static DWORD ChunkLength(LONGLONG at)
{
    const LONGLONG left = LONGLONG(DB_MAP_SIZE) - at;
    return left < LONGLONG(sizeof fileChunk) ? DWORD(left) : DWORD(sizeof fileChunk);
}

static bool WriteChunk(HANDLE hFile, DWORD length)
{
    DWORD written = 0;
    if (!WriteFile(hFile, fileChunk, length, &written, NULL))
        return false;
    // A file on a disk takes fewer bytes than it was given only when the
    // disk is full.
    if (written != length)
        SetLastError(ERROR_DISK_FULL);
    return written == length;
}

// Writes zeros from `from` up to DB_MAP_SIZE: unlike an extension of the
// file's length, written bytes take their disk space now.
static bool GrowWithZeros(HANDLE hFile, LONGLONG from)
{
    ZeroMemory(fileChunk, sizeof fileChunk);
    if (!SeekTo(hFile, from))
        return false;
    for (LONGLONG at = from; at < LONGLONG(DB_MAP_SIZE);) {
        const DWORD length = ChunkLength(at);
        if (!WriteChunk(hFile, length))
            return false;
        at += length;
    }
    return true;
}

// Writes every byte of the first DB_MAP_SIZE back as it was read, which
// gives holes their disk space and changes nothing: even a write that
// fails half-way leaves the same bytes.
static bool FillHoles(HANDLE hFile)
{
    for (LONGLONG at = 0; at < LONGLONG(DB_MAP_SIZE);) {
        const DWORD length = ChunkLength(at);
        DWORD got = 0;
        if (!SeekTo(hFile, at) || !ReadFile(hFile, fileChunk, length, &got, NULL) ||
            got != length || !SeekTo(hFile, at) || !WriteChunk(hFile, length))
            return false;
        at += length;
    }
    return FlushFileBuffers(hFile) != 0;
}

// A failed write's cause: the disk is full, or anything else.
static DbStatus WriteFailure()
{
    const DWORD error = GetLastError();
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? DB_NO_ROOM : DB_NOT_OPENED;
}

// Gives the first DB_MAP_SIZE bytes their disk space now, so that no write
// to the mapping can fail later for want of it. On failure the file has
// its old length and every byte it had.
static DbStatus ReserveSpace(HANDLE hFile, const char* fileName)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(hFile, &size))
        return DB_NOT_OPENED;
    if (size.QuadPart >= LONGLONG(DB_MAP_SIZE)) {
        // Holes: copied sparsely, or grown by an extension that allocates
        // nothing. A written file has at least as much space as bytes.
        LONGLONG allocated = 0;
        if (!GetAllocatedSize(hFile, &allocated) || allocated >= size.QuadPart)
            return DB_OK;
        // A longer file may have all the space the first bytes need and
        // its holes further on; then nothing more is asked of the volume.
        const LONGLONG missing =
            allocated < LONGLONG(DB_MAP_SIZE) ? LONGLONG(DB_MAP_SIZE) - allocated : 0;
        if (!VolumeHasRoom(fileName, missing))
            return DB_NO_ROOM;
        return FillHoles(hFile) ? DB_OK : WriteFailure();
    }
    // A disk that clearly lacks the room is not filled to its last byte
    // first, which other programs would meet before the grow is undone.
    if (!VolumeHasRoom(fileName, LONGLONG(DB_MAP_SIZE) - size.QuadPart))
        return DB_NO_ROOM;
    if (GrowWithZeros(hFile, size.QuadPart) && FlushFileBuffers(hFile))
        return DB_OK;
    const DbStatus why = WriteFailure();
    if (SeekTo(hFile, size.QuadPart))
        SetEndOfFile(hFile);
    return why;
}

// The cause of a failed open: another opener, or anything else.
static DbStatus OpenFailure(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? DB_IN_USE
                                                                             : DB_NOT_OPENED;
}

// On failure *pOpenError is the open's error, or ERROR_SUCCESS when the
// file opened and a later step failed.
static DbStatus MapWritable(const char* fileName, DbMapping* pMapping, DWORD* pOpenError)
{
    // Share mode 0 keeps every other opener, a second instance included,
    // away from the file while we hold it.
    const HANDLE hFile =
        CreateFileA(fileName, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE) {
        *pOpenError = GetLastError();
        return OpenFailure(*pOpenError);
    }
    const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    *pOpenError = ERROR_SUCCESS;
    HANDLE hMapping = NULL;
    void* pView = NULL;
    DbStatus why = ReserveSpace(hFile, fileName);
    if (why == DB_OK)
        hMapping = CreateFileMappingA(hFile, NULL, PAGE_READWRITE, 0, DB_MAP_SIZE, NULL);
    if (hMapping)
        pView = MapViewOfFile(hMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!pView) {
        if (hMapping)
            CloseHandle(hMapping);
        CloseHandle(hFile);
        if (created)
            DeleteFileA(fileName);
        return why == DB_OK ? DB_NOT_OPENED : why;
    }
    pMapping->view = static_cast<unsigned char*>(pView);
    pMapping->writable = true;
    pMapping->file = reinterpret_cast<intptr_t>(hFile);
    pMapping->mapping = reinterpret_cast<intptr_t>(hMapping);
    return DB_OK;
}

static int32_t ReadChunk(void* source, unsigned char* into, uint32_t room)
{
    DWORD got = 0;
    if (!ReadFile(*static_cast<HANDLE*>(source), into, room, &got, NULL))
        return -1;
    return int32_t(got);
}

// Reads the file's bytes into memory that is then made read-only: a
// mapping of a shorter file could not reach that far without growing it.
static DbStatus CopyReadOnly(const char* fileName, DbMapping* pMapping)
{
    HANDLE hFile = CreateFileA(fileName, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return OpenFailure(GetLastError());
    unsigned char* view = static_cast<unsigned char*>(
        VirtualAlloc(NULL, DB_MAP_SIZE, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD oldProtect = 0;
    if (view && (!FillImageFromFile(view, ReadChunk, &hFile) ||
                 !VirtualProtect(view, DB_MAP_SIZE, PAGE_READONLY, &oldProtect))) {
        VirtualFree(view, 0, MEM_RELEASE);
        view = NULL;
    }
    if (!view) {
        CloseHandle(hFile);
        return DB_NOT_OPENED;
    }
    pMapping->view = view;
    pMapping->writable = false;
    pMapping->file = reinterpret_cast<intptr_t>(hFile);
    pMapping->mapping = 0;
    return DB_OK;
}

bool MapDatabaseFile(const char* fileName, DbMapping* pMapping, DbStatus* pWhy)
{
    pMapping->view = NULL;
    pMapping->writable = false;
    pMapping->file = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
    pMapping->mapping = 0;
    DWORD openError = ERROR_SUCCESS;
    DbStatus why = MapWritable(fileName, pMapping, &openError);
    // Only a file that exists and refuses writing is worth reading: a
    // read-only file, read-only media, or no right to write.
    if (openError == ERROR_ACCESS_DENIED || openError == ERROR_WRITE_PROTECT)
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
    if (pMapping->mapping) {
        UnmapViewOfFile(pMapping->view);
        CloseHandle(reinterpret_cast<HANDLE>(pMapping->mapping));
    } else {
        VirtualFree(pMapping->view, 0, MEM_RELEASE);
    }
    CloseHandle(reinterpret_cast<HANDLE>(pMapping->file));
    pMapping->view = NULL;
    pMapping->writable = false;
    pMapping->file = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
    pMapping->mapping = 0;
}
