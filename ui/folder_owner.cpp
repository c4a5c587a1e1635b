// The mark of the Kestova that holds a folder's Data.txt: a named mutex,
// which only a Kestova makes, and a property of the same name on its
// window. The name is made from the folder's full path, so a Kestova in
// another folder, or another program that holds the file, is never taken
// for the one in this folder.
#include <windows.h>

#include "folder_owner.h"

// "Kestova folder " and 16 hex digits, with its NUL.
static const int MARK_NAME_SIZE = 32;

// The folder's mark: a 64-bit FNV-1a hash of the current folder's full
// path, upper-cased as the file system compares names, so that the name
// fits any object name's limit whatever the path's length.
static bool GetMarkName(char* name)
{
    WCHAR folder[MAX_PATH * 4];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH * 4, folder);
    if (length == 0 || length >= MAX_PATH * 4)
        return false;
    CharUpperBuffW(folder, length);
    unsigned long long hash = 14695981039346656037ULL;
    for (DWORD i = 0; i < length; ++i) {
        // A path given with a slash or ending in one is the same folder.
        WCHAR unit = folder[i] == L'/' ? L'\\' : folder[i];
        if (unit == L'\\' && i + 1 == length)
            break;
        hash = (hash ^ (unit & 0xFF)) * 1099511628211ULL;
        hash = (hash ^ (unit >> 8)) * 1099511628211ULL;
    }
    wsprintfA(name, "Kestova folder %08lX%08lX", static_cast<unsigned long>(hash >> 32),
              static_cast<unsigned long>(hash & 0xFFFFFFFFUL));
    return true;
}

void ClaimFolder(HWND hDlg)
{
    char name[MARK_NAME_SIZE];
    if (!GetMarkName(name))
        return;
    // Kept open until the process ends, which closes it.
    CreateMutexA(NULL, FALSE, name);
    SetPropA(hDlg, name, reinterpret_cast<HANDLE>(1));
}

struct OwnerSearch {
    const char* name;
    HWND found;
};

static BOOL CALLBACK FindMarkedWindow(HWND hwnd, LPARAM context)
{
    OwnerSearch* pSearch = reinterpret_cast<OwnerSearch*>(context);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == GetCurrentProcessId() || !GetPropA(hwnd, pSearch->name))
        return TRUE;
    pSearch->found = hwnd;
    return FALSE;
}

bool ShowFolderOwner()
{
    char name[MARK_NAME_SIZE];
    if (!GetMarkName(name))
        return false;
    const HANDLE hMark = OpenMutexA(SYNCHRONIZE, FALSE, name);
    if (!hMark)
        return false;
    CloseHandle(hMark);
    OwnerSearch search = {name, NULL};
    EnumWindows(FindMarkedWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
        if (IsIconic(search.found))
            ShowWindow(search.found, SW_RESTORE);
        SetForegroundWindow(search.found);
    }
    return true;
}
