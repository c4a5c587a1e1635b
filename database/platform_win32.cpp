#include <windows.h>

#include "database.h"
#include "platform.h"

static HANDLE hDbFile = INVALID_HANDLE_VALUE;
static HANDLE hDbMapping = NULL;

static void CloseDbHandles()
{
    if (hDbMapping) {
        CloseHandle(hDbMapping);
        hDbMapping = NULL;
    }
    if (hDbFile != INVALID_HANDLE_VALUE) {
        CloseHandle(hDbFile);
        hDbFile = INVALID_HANDLE_VALUE;
    }
}

unsigned char* MapDatabaseFile(const char* fileName)
{
    // Share mode 0 keeps every other opener, a second instance included,
    // away from the file while we hold it.
    hDbFile = CreateFileA(fileName, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, 0, NULL);
    if (hDbFile == INVALID_HANDLE_VALUE)
        return nullptr;
    hDbMapping = CreateFileMappingA(hDbFile, NULL, PAGE_READWRITE, 0, DB_MAP_SIZE, NULL);
    if (!hDbMapping) {
        CloseDbHandles();
        return nullptr;
    }
    void* pView = MapViewOfFile(hDbMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!pView) {
        CloseDbHandles();
        return nullptr;
    }
    return static_cast<unsigned char*>(pView);
}

void UnmapDatabaseFile(unsigned char* view)
{
    UnmapViewOfFile(view);
    CloseDbHandles();
}

void ShowPlatformMessage(const char* text)
{
    MessageBoxA(NULL, text, NULL, MB_OK);
}
