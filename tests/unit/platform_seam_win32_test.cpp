// The Windows layer when a system call fails where no real disk can be
// made to fail on cue: on a file just opened, part-way through a grow
// whose free-space check passed, while the copy of a foreign file is made,
// and in the flushes; and the calls a flush makes. The stand-ins go
// through the platform's table.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform_seam.h"
#include "store_fixture.h"

using namespace image;

namespace {

BOOL Fails(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

BOOL WINAPI GetFileSizeExFails(HANDLE, PLARGE_INTEGER)
{
    return Fails(ERROR_IO_DEVICE);
}

BOOL WINAPI ReadFileFails(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED)
{
    return Fails(ERROR_IO_DEVICE);
}

// Reads of more than the magic: those of the read-only copy.
BOOL WINAPI ReadFileFailsPastTheMagic(HANDLE hFile, LPVOID into, DWORD room, LPDWORD pGot,
                                      LPOVERLAPPED pOverlapped)
{
    if (room > 4)
        return Fails(ERROR_IO_DEVICE);
    return ReadFile(hFile, into, room, pGot, pOverlapped);
}

// Data.txt refuses writing, as a file with the read-only attribute does.
HANDLE WINAPI CreateFileRefusesWriting(LPCSTR name, DWORD access, DWORD share,
                                       LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                       DWORD flags, HANDLE hTemplate)
{
    if ((access & GENERIC_WRITE) && strcmp(name, DB_FILE_NAME) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileA(name, access, share, security, disposition, flags, hTemplate);
}

// The folder takes no new file, Data.txt's copy included.
HANDLE WINAPI CreateFileRefusesNewFiles(LPCSTR name, DWORD access, DWORD share,
                                        LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                        DWORD flags, HANDLE hTemplate)
{
    if (disposition == CREATE_NEW) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileA(name, access, share, security, disposition, flags, hTemplate);
}

LPVOID WINAPI VirtualAllocFails(LPVOID, SIZE_T, DWORD, DWORD)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
}

BOOL WINAPI VirtualProtectFails(LPVOID, SIZE_T, DWORD, PDWORD)
{
    return Fails(ERROR_NOT_ENOUGH_MEMORY);
}

// The free-space check passed; the disk then fills after the first write.
int writesLeft = 0;

BOOL WINAPI WriteFileRunsOutOfRoom(HANDLE hFile, LPCVOID bytes, DWORD length, LPDWORD pWritten,
                                   LPOVERLAPPED pOverlapped)
{
    if (writesLeft-- > 0)
        return WriteFile(hFile, bytes, length, pWritten, pOverlapped);
    return Fails(ERROR_DISK_FULL);
}

void RunOutOfRoomAfter(int writes)
{
    writesLeft = writes;
    Substitute("WriteFile", WriteFileRunsOutOfRoom);
}

BOOL WINAPI FlushFileBuffersFails(HANDLE)
{
    return Fails(ERROR_IO_DEVICE);
}

BOOL WINAPI FlushViewOfFileFails(LPCVOID, SIZE_T)
{
    return Fails(ERROR_IO_DEVICE);
}

LPVOID WINAPI MapViewOfFileFails(HANDLE, DWORD, DWORD, DWORD, SIZE_T)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
}

class Win32CallFails : public StoreTest, public ::testing::WithParamInterface<SeamCase> {};

TEST_P(Win32CallFails, NothingIsLostAndTheCauseIsTold)
{
    RunSeamCase(GetParam());
}

const SeamCase kCases[] = {
    // On a file just opened.
    {"SizeOfANewFile", SEAM_NEW, [] { Substitute("GetFileSizeEx", GetFileSizeExFails); },
     DB_NOT_OPENED, 0, DB_NOT_OPENED},
    {"SizeOfAFileWithRecords", SEAM_THREE, [] { Substitute("GetFileSizeEx", GetFileSizeExFails); },
     DB_NOT_OPENED, 0, DB_NOT_OPENED},
    {"ReadOfTheMagic", SEAM_THREE, [] { Substitute("ReadFile", ReadFileFails); }, DB_NOT_OPENED, 0,
     DB_NOT_OPENED},
    // A file that refuses writing, and its read-only copy.
    {"ReadOnlyFileIsShown", SEAM_THREE, [] { Substitute("CreateFileA", CreateFileRefusesWriting); },
     DB_OK, 3, DB_READ_ONLY},
    {"ReadOnlyFolderWithoutAFile", SEAM_NEW,
     [] { Substitute("CreateFileA", CreateFileRefusesWriting); }, DB_READ_ONLY, 0, DB_READ_ONLY},
    {"ReadOfAReadOnlyFile", SEAM_THREE,
     [] {
         Substitute("CreateFileA", CreateFileRefusesWriting);
         Substitute("ReadFile", ReadFileFailsPastTheMagic);
     },
     DB_NOT_OPENED, 0, DB_NOT_OPENED},
    {"ProtectionOfAReadOnlyCopy", SEAM_THREE,
     [] {
         Substitute("CreateFileA", CreateFileRefusesWriting);
         Substitute("VirtualProtect", VirtualProtectFails);
     },
     DB_NOT_OPENED, 0, DB_NOT_OPENED},
    {"MemoryForAReadOnlyCopy", SEAM_THREE,
     [] {
         Substitute("CreateFileA", CreateFileRefusesWriting);
         Substitute("VirtualAlloc", VirtualAllocFails);
     },
     DB_NOT_OPENED, 0, DB_NOT_OPENED},
    // The grow.
    {"GrowRunsOutOfRoomOnANewFile", SEAM_NEW, [] { RunOutOfRoomAfter(3); }, DB_NO_ROOM, 0,
     DB_NO_ROOM},
    {"GrowRunsOutOfRoomOnAShortFile", SEAM_SHORT_TWO, [] { RunOutOfRoomAfter(3); }, DB_NO_ROOM, 2,
     DB_NO_ROOM},
    {"ShortFileWithoutRoomCannotBeRead", SEAM_SHORT_TWO,
     [] {
         RunOutOfRoomAfter(3);
         Substitute("ReadFile", ReadFileFailsPastTheMagic);
     },
     DB_NOT_OPENED, 0, DB_NOT_OPENED},
    {"MappingAfterTheGrow", SEAM_SHORT_TWO, [] { Substitute("MapViewOfFile", MapViewOfFileFails); },
     DB_NOT_OPENED, 0, DB_NOT_OPENED},
    {"GrownLengthOfANewFileNotDurable", SEAM_NEW,
     [] { Substitute("FlushFileBuffers", FlushFileBuffersFails); }, DB_NOT_SAVED, 0, DB_NOT_SAVED},
    {"GrownLengthOfAShortFileNotDurable", SEAM_SHORT_TWO,
     [] { Substitute("FlushFileBuffers", FlushFileBuffersFails); }, DB_NOT_SAVED, 0, DB_NOT_SAVED},
    {"NewHeaderNotDurable", SEAM_NEW, [] { Substitute("FlushViewOfFile", FlushViewOfFileFails); },
     DB_NOT_SAVED, 0, DB_NOT_SAVED},
    // The copy of a file that is not a database.
    {"CopyRunsOutOfRoom", SEAM_NOTES, [] { RunOutOfRoomAfter(0); }, DB_NOT_A_DATABASE_KEPT, 0,
     DB_NOT_A_DATABASE_KEPT},
    {"CopyNotDurable", SEAM_NOTES, [] { Substitute("FlushFileBuffers", FlushFileBuffersFails); },
     DB_NOT_A_DATABASE_KEPT, 0, DB_NOT_A_DATABASE_KEPT},
    {"FolderRefusesTheCopy", SEAM_NOTES,
     [] { Substitute("CreateFileA", CreateFileRefusesNewFiles); }, DB_NOT_A_DATABASE_KEPT, 0,
     DB_NOT_A_DATABASE_KEPT},
    {"ForeignFileCannotGrowOnceCopied", SEAM_NOTES, [] { RunOutOfRoomAfter(1); }, DB_NOT_A_DATABASE,
     0, DB_NO_ROOM},
};

INSTANTIATE_TEST_SUITE_P(Win32, Win32CallFails, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The calls that reach the disk, in order, with what each was given.
struct DiskCall {
    std::string name;
    const void* what; // the view's bytes, or the file's handle
    SIZE_T length;
};
std::vector<DiskCall> diskCalls;

BOOL WINAPI RecordFlushView(LPCVOID at, SIZE_T length)
{
    diskCalls.push_back({"FlushViewOfFile", at, length});
    return FlushViewOfFile(at, length);
}

BOOL WINAPI RecordFlushFile(HANDLE hFile)
{
    diskCalls.push_back({"FlushFileBuffers", hFile, 0});
    return FlushFileBuffers(hFile);
}

HANDLE WINAPI RecordMapping(HANDLE hFile, LPSECURITY_ATTRIBUTES security, DWORD protection,
                            DWORD sizeHigh, DWORD sizeLow, LPCSTR name)
{
    diskCalls.push_back({"CreateFileMappingA", hFile, sizeLow});
    return CreateFileMappingA(hFile, security, protection, sizeHigh, sizeLow, name);
}

void RecordDiskCalls()
{
    diskCalls.clear();
    Substitute("FlushViewOfFile", RecordFlushView);
    Substitute("FlushFileBuffers", RecordFlushFile);
    Substitute("CreateFileMappingA", RecordMapping);
}

BOOL WINAPI KeepFlushView(LPCVOID at, SIZE_T length)
{
    KeepFlushedRange(at, length);
    return FlushViewOfFile(at, length);
}

BOOL WINAPI FlushViewFailsAfter(LPCVOID at, SIZE_T length)
{
    return FlushLetThrough() ? FlushViewOfFile(at, length) : Fails(ERROR_IO_DEVICE);
}

TEST_F(StoreTest, AddFlushesItsNodeThenItsLink)
{
    CheckAddFlushes("FlushViewOfFile", KeepFlushView, FlushViewFailsAfter);
}

TEST_F(StoreTest, SystemCallsCanBePutBack)
{
    CheckCallsCanBePutBack("GetFileSizeEx", GetFileSizeExFails, "fstat");
}

// FlushViewOfFile alone returns before the disk has the pages; only
// FlushFileBuffers on the file behind the view waits for them.
TEST_F(StoreTest, FlushWaitsForTheFileBehindTheView)
{
    DbMapping mapping;
    ASSERT_EQ(MapForWriting(DB_FILE_NAME, &mapping), DB_OK);
    RecordDiskCalls();
    EXPECT_TRUE(FlushDatabaseFile(&mapping, 16605, 136));
    const HANDLE hFile = reinterpret_cast<HANDLE>(mapping.file);
    ASSERT_EQ(diskCalls.size(), 2u);
    EXPECT_EQ(diskCalls[0].name, "FlushViewOfFile");
    EXPECT_EQ(diskCalls[0].what, mapping.view + 16605);
    EXPECT_EQ(diskCalls[0].length, 136u);
    EXPECT_EQ(diskCalls[1].name, "FlushFileBuffers");
    EXPECT_EQ(diskCalls[1].what, hFile);

    // Either call failing fails the flush.
    Substitute("FlushViewOfFile", FlushViewOfFileFails);
    EXPECT_FALSE(FlushDatabaseFile(&mapping, 0, 77));
    Substitute("FlushViewOfFile", RecordFlushView);
    Substitute("FlushFileBuffers", FlushFileBuffersFails);
    EXPECT_FALSE(FlushDatabaseFile(&mapping, 0, 77));
    CloseDatabaseFile(&mapping);
}

// The first start's header reaches the disk through the same file the
// view was made of, before the open returns.
TEST_F(StoreTest, NewDatabaseIsOnTheDiskWhenTheOpenReturns)
{
    RecordDiskCalls();
    Records shown;
    ASSERT_EQ(OpenDatabase(CollectRecord, &shown), DB_OK);
    // The grown length was flushed before the mapping was made; the last
    // two calls are the header's.
    ASSERT_GE(diskCalls.size(), 3u);
    const size_t last = diskCalls.size() - 1;
    EXPECT_EQ(diskCalls[last - 2].name, "CreateFileMappingA");
    EXPECT_EQ(diskCalls[last - 1].name, "FlushViewOfFile");
    EXPECT_EQ(diskCalls[last - 1].what, pDbView);
    EXPECT_GE(diskCalls[last - 1].length, HEADER_SIZE);
    EXPECT_EQ(diskCalls[last].name, "FlushFileBuffers");
    EXPECT_EQ(diskCalls[last].what, diskCalls[last - 2].what) << "not the file behind the view";
}

} // namespace
