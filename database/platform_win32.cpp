#include <windows.h>

#include "database.h"
#include "platform.h"

static HANDLE hDbFile = INVALID_HANDLE_VALUE;
static HANDLE hDbMapping = NULL;

unsigned char* MapDatabaseFile(const char* fileName)
{
    // Share mode 0 keeps every other opener, a second instance included,
    // away from the file while we hold it.
    HANDLE hFile =
        CreateFileA(fileName, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return nullptr;
    HANDLE hMapping = CreateFileMappingA(hFile, NULL, PAGE_READWRITE, 0, DB_MAP_SIZE, NULL);
    void* pView = hMapping ? MapViewOfFile(hMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0) : NULL;
    if (!pView) {
        if (hMapping)
            CloseHandle(hMapping);
        CloseHandle(hFile);
        return nullptr;
    }
    hDbFile = hFile;
    hDbMapping = hMapping;
    return static_cast<unsigned char*>(pView);
}

void UnmapDatabaseFile(unsigned char* view)
{
    UnmapViewOfFile(view);
    CloseHandle(hDbMapping);
    CloseHandle(hDbFile);
    hDbMapping = NULL;
    hDbFile = INVALID_HANDLE_VALUE;
}

void ShowPlatformMessage(const char* text)
{
    MessageBoxA(NULL, text, NULL, MB_OK);
}
