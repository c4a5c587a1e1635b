// The session's file on Windows: Data.txt opened unshared, given its disk
// space and mapped, or read into memory of its own for a read-only copy,
// every system call made through a table that tests may point elsewhere.
#include <windows.h>

#include <cstddef>

#include "database.h"
#include "platform.h"
#include "platform_shared.h"

// FILE_STANDARD_INFO, spelled out here so that the program does not depend
// on how new the headers are.
struct StandardFileInfo {
    LARGE_INTEGER allocationSize;
    LARGE_INTEGER endOfFile;
    DWORD numberOfLinks;
    BOOLEAN deletePending;
    BOOLEAN directory;
};
static const int FILE_STANDARD_INFO_CLASS = 1; // FileStandardInfo
typedef BOOL(WINAPI* GetFileInformationByHandleExProc)(HANDLE, int, LPVOID, DWORD);

// Looked up at run time: systems before Vista lack it, and the exe must
// still load there.
static BOOL WINAPI GetFileInformation(HANDLE hFile, int infoClass, LPVOID pInfo, DWORD size)
{
    const HMODULE hKernel = GetModuleHandleA("kernel32.dll");
    const FARPROC proc = hKernel ? GetProcAddress(hKernel, "GetFileInformationByHandleEx") : NULL;
    if (!proc)
        return FALSE;
    const GetFileInformationByHandleExProc getInfo =
        reinterpret_cast<GetFileInformationByHandleExProc>(reinterpret_cast<void (*)()>(proc));
    return getInfo(hFile, infoClass, pInfo, size);
}

struct SystemCalls {
    HANDLE(WINAPI* CreateFileA)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
    BOOL(WINAPI* CloseHandle)(HANDLE);
    BOOL(WINAPI* DeleteFileA)(LPCSTR);
    BOOL(WINAPI* GetFileSizeEx)(HANDLE, PLARGE_INTEGER);
    BOOL(WINAPI* GetFileInformationByHandleEx)(HANDLE, int, LPVOID, DWORD);
    BOOL(WINAPI* GetDiskFreeSpaceExA)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    BOOL(WINAPI* SetFilePointerEx)(HANDLE, LARGE_INTEGER, PLARGE_INTEGER, DWORD);
    BOOL(WINAPI* SetEndOfFile)(HANDLE);
    BOOL(WINAPI* ReadFile)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* WriteFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* FlushFileBuffers)(HANDLE);
    HANDLE(WINAPI* CreateFileMappingA)(HANDLE, LPSECURITY_ATTRIBUTES, DWORD, DWORD, DWORD, LPCSTR);
    LPVOID(WINAPI* MapViewOfFile)(HANDLE, DWORD, DWORD, DWORD, SIZE_T);
    BOOL(WINAPI* UnmapViewOfFile)(LPCVOID);
    BOOL(WINAPI* FlushViewOfFile)(LPCVOID, SIZE_T);
    LPVOID(WINAPI* VirtualAlloc)(LPVOID, SIZE_T, DWORD, DWORD);
    BOOL(WINAPI* VirtualProtect)(LPVOID, SIZE_T, DWORD, PDWORD);
    BOOL(WINAPI* VirtualFree)(LPVOID, SIZE_T, DWORD);
};

static const SystemCalls SYSTEM_OWN = {
    CreateFileA,         CloseHandle,        DeleteFileA,   GetFileSizeEx,   GetFileInformation,
    GetDiskFreeSpaceExA, SetFilePointerEx,   SetEndOfFile,  ReadFile,        WriteFile,
    FlushFileBuffers,    CreateFileMappingA, MapViewOfFile, UnmapViewOfFile, FlushViewOfFile,
    VirtualAlloc,        VirtualProtect,     VirtualFree,
};
static SystemCalls sys = SYSTEM_OWN;

static const SystemCallName SYSTEM_CALL_NAMES[] = {
    SYSTEM_CALL_NAME(CreateFileA),
    SYSTEM_CALL_NAME(CloseHandle),
    SYSTEM_CALL_NAME(DeleteFileA),
    SYSTEM_CALL_NAME(GetFileSizeEx),
    SYSTEM_CALL_NAME(GetFileInformationByHandleEx),
    SYSTEM_CALL_NAME(GetDiskFreeSpaceExA),
    SYSTEM_CALL_NAME(SetFilePointerEx),
    SYSTEM_CALL_NAME(SetEndOfFile),
    SYSTEM_CALL_NAME(ReadFile),
    SYSTEM_CALL_NAME(WriteFile),
    SYSTEM_CALL_NAME(FlushFileBuffers),
    SYSTEM_CALL_NAME(CreateFileMappingA),
    SYSTEM_CALL_NAME(MapViewOfFile),
    SYSTEM_CALL_NAME(UnmapViewOfFile),
    SYSTEM_CALL_NAME(FlushViewOfFile),
    SYSTEM_CALL_NAME(VirtualAlloc),
    SYSTEM_CALL_NAME(VirtualProtect),
    SYSTEM_CALL_NAME(VirtualFree),
};

const SystemCallTable PLATFORM_CALLS = {&sys, &SYSTEM_OWN, sizeof sys, SYSTEM_CALL_NAMES,
                                        sizeof SYSTEM_CALL_NAMES / sizeof SYSTEM_CALL_NAMES[0]};

// INVALID_HANDLE_VALUE as an integer, spelled so that the closed state is
// a constant and needs no code at start-up.
static const DbMapping CLOSED = {NULL, NULL, false, false, false, intptr_t(-1), 0};

// One buffer for zeros, for the bytes read back when holes are filled, and
// for the copy of a file that is not a database.
static unsigned char fileChunk[65536];

static HANDLE FileOf(const DbMapping* pMapping)
{
    return reinterpret_cast<HANDLE>(pMapping->file);
}

// How many bytes of disk space the file has. False where the system cannot
// tell; the file is then taken as it is.
static bool GetAllocatedSize(HANDLE hFile, LONGLONG* pAllocated)
{
    StandardFileInfo info;
    if (!sys.GetFileInformationByHandleEx(hFile, FILE_STANDARD_INFO_CLASS, &info, sizeof info))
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
    if (!sys.GetDiskFreeSpaceExA(folder, &available, NULL, NULL))
        return true;
    return available.QuadPart >= ULONGLONG(needed);
}

static bool SeekTo(HANDLE hFile, LONGLONG offset)
{
    LARGE_INTEGER at;
    at.QuadPart = offset;
    return sys.SetFilePointerEx(hFile, at, NULL, FILE_BEGIN) != 0;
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
    if (!sys.WriteFile(hFile, fileChunk, length, &written, NULL))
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
        if (!SeekTo(hFile, at) || !sys.ReadFile(hFile, fileChunk, length, &got, NULL) ||
            got != length || !SeekTo(hFile, at) || !WriteChunk(hFile, length))
            return false;
        at += length;
    }
    return sys.FlushFileBuffers(hFile) != 0;
}

// A failed write's cause: the disk is full, or anything else.
static DbStatus WriteFailure()
{
    const DWORD error = GetLastError();
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? DB_NO_ROOM : DB_NOT_OPENED;
}

// Gives the first DB_MAP_SIZE bytes their disk space now, so that no write
// to the mapping can fail later for want of it. On failure the file has
// its old length and every byte it had. `*pOldSize` is the length before,
// or -1 when the file was not lengthened.
static DbStatus ReserveSpace(HANDLE hFile, const char* fileName, LONGLONG* pOldSize)
{
    *pOldSize = -1;
    LARGE_INTEGER size;
    if (!sys.GetFileSizeEx(hFile, &size))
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
    DbStatus why = DB_OK;
    if (!GrowWithZeros(hFile, size.QuadPart))
        why = WriteFailure();
    else if (!sys.FlushFileBuffers(hFile))
        why = DB_NOT_SAVED; // the new length must survive a power cut
    if (why == DB_OK) {
        *pOldSize = size.QuadPart;
        return DB_OK;
    }
    if (SeekTo(hFile, size.QuadPart))
        sys.SetEndOfFile(hFile);
    return why;
}

// Refused rights on a writing open mean a read-only file, folder or
// medium, which the session answers with a reading open; that open finding
// no file means there is nothing to show in a place that takes none.
static DbStatus OpenFailure(DWORD error, bool forWriting)
{
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return DB_IN_USE;
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)
        return forWriting ? DB_READ_ONLY : DB_NOT_OPENED;
    if (!forWriting && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
        return DB_READ_ONLY;
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? DB_NO_ROOM : DB_NOT_OPENED;
}

DbStatus OpenDatabaseFile(const char* fileName, bool forWriting, DbMapping* pMapping)
{
    *pMapping = CLOSED;
    // Share mode 0 keeps every other opener, a second instance included,
    // away from the file while we hold it.
    const HANDLE hFile =
        forWriting
            ? sys.CreateFileA(fileName, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, 0, NULL)
            : sys.CreateFileA(fileName, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return OpenFailure(GetLastError(), forWriting);
    pMapping->fileName = fileName;
    pMapping->forWriting = forWriting;
    pMapping->created = forWriting && GetLastError() != ERROR_ALREADY_EXISTS;
    pMapping->file = reinterpret_cast<intptr_t>(hFile);
    return DB_OK;
}

int32_t ReadDatabaseFile(const DbMapping* pMapping, uint64_t offset, unsigned char* into,
                         uint32_t room)
{
    DWORD got = 0;
    if (!SeekTo(FileOf(pMapping), LONGLONG(offset)) ||
        !sys.ReadFile(FileOf(pMapping), into, room, &got, NULL))
        return -1;
    return int32_t(got);
}

unsigned char* AllocateViewMemory()
{
    return static_cast<unsigned char*>(
        sys.VirtualAlloc(NULL, DB_MAP_SIZE, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

bool MakeViewMemoryReadOnly(unsigned char* view)
{
    DWORD oldProtect = 0;
    return sys.VirtualProtect(view, DB_MAP_SIZE, PAGE_READONLY, &oldProtect) != FALSE;
}

void FreeViewMemory(unsigned char* view)
{
    sys.VirtualFree(view, 0, MEM_RELEASE);
}

DbStatus MapDatabaseFile(DbMapping* pMapping)
{
    if (!pMapping->forWriting)
        return DB_NOT_OPENED;
    const HANDLE hFile = FileOf(pMapping);
    LONGLONG oldSize = -1;
    const DbStatus why = ReserveSpace(hFile, pMapping->fileName, &oldSize);
    if (why != DB_OK)
        return why;
    const HANDLE hMapping =
        sys.CreateFileMappingA(hFile, NULL, PAGE_READWRITE, 0, DB_MAP_SIZE, NULL);
    void* pView = hMapping ? sys.MapViewOfFile(hMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0) : NULL;
    if (!pView) {
        if (hMapping)
            sys.CloseHandle(hMapping);
        if (oldSize >= 0 && SeekTo(hFile, oldSize))
            sys.SetEndOfFile(hFile);
        return DB_NOT_OPENED;
    }
    pMapping->view = static_cast<unsigned char*>(pView);
    pMapping->writable = true;
    pMapping->mapping = reinterpret_cast<intptr_t>(hMapping);
    return DB_OK;
}

// Copies the open file from its start into `hCopy`.
static bool CopyBytes(const DbMapping* pMapping, HANDLE hCopy)
{
    for (uint64_t offset = 0;;) {
        const int32_t got = ReadDatabaseFile(pMapping, offset, fileChunk, sizeof fileChunk);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!WriteChunk(hCopy, DWORD(got)))
            return false;
        offset += uint32_t(got);
    }
}

bool CopyDatabaseFile(const DbMapping* pMapping, const char* copyName, bool* pNameTaken)
{
    *pNameTaken = false;
    // CREATE_NEW: an earlier copy, or anything else of that name, is never
    // written over.
    const HANDLE hCopy =
        sys.CreateFileA(copyName, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hCopy == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        *pNameTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        return false;
    }
    bool copied = CopyBytes(pMapping, hCopy) && sys.FlushFileBuffers(hCopy);
    copied = sys.CloseHandle(hCopy) && copied;
    if (!copied)
        sys.DeleteFileA(copyName);
    return copied;
}

// FlushViewOfFile hands the pages to the system and returns before they
// are written; FlushFileBuffers on the same file waits for the disk.
bool FlushViewRange(const DbMapping* pMapping, uint32_t offset, uint32_t length)
{
    return sys.FlushViewOfFile(pMapping->view + offset, length) &&
           sys.FlushFileBuffers(FileOf(pMapping));
}

void CloseDatabaseFile(DbMapping* pMapping)
{
    if (pMapping->view) {
        if (pMapping->mapping) {
            sys.UnmapViewOfFile(pMapping->view);
            sys.CloseHandle(reinterpret_cast<HANDLE>(pMapping->mapping));
        } else {
            FreeViewMemory(pMapping->view);
        }
    }
    if (FileOf(pMapping) != INVALID_HANDLE_VALUE)
        sys.CloseHandle(FileOf(pMapping));
    *pMapping = CLOSED;
}

void RemoveDatabaseFile(const char* fileName)
{
    sys.DeleteFileA(fileName);
}
