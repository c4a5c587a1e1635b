// Names from the edit boxes, converted to the ANSI code page exactly or
// refused: the file keeps single code-page bytes, and a look-alike stored
// silently would not be what the user typed.
#include <windows.h>

#include "names.h"

// Bytes that a DBCS code page may need for one character.
static const int MAX_CHAR_BYTES = 2;
// Characters read from a box at most: more than any name field holds.
static const int MAX_NAME_CHARS = 256;

// The longest prefix of `text` (`length` bytes) that fits in `room` bytes
// without cutting a double-byte character in two.
static int WholeCharacters(const char* text, int length, int room)
{
    int end = 0;
    while (end < length) {
        const int step = IsDBCSLeadByte(static_cast<BYTE>(text[end])) ? 2 : 1;
        if (end + step > room)
            break;
        end += step;
    }
    return end;
}

// The box's text as the dialog's ANSI messages give it, best-fit mapping
// and all: for a system that has no wide text to give.
static void ReadAnsiName(HWND hBox, char* name, int size)
{
    SendMessageA(hBox, WM_GETTEXT, size, reinterpret_cast<LPARAM>(name));
}

bool ReadStorableName(HWND hDlg, int boxId, char* name, int size)
{
    const HWND hBox = GetDlgItem(hDlg, boxId);
    name[0] = '\0';
    // Each character takes at least one byte, so no more characters than
    // the name has bytes are ever needed.
    WCHAR wide[MAX_NAME_CHARS];
    const int wideRoom = size < MAX_NAME_CHARS ? size : MAX_NAME_CHARS;
    SetLastError(ERROR_SUCCESS);
    const int wideLength = GetWindowTextW(hBox, wide, wideRoom);
    if (wideLength == 0) {
        if (GetLastError() != ERROR_SUCCESS)
            ReadAnsiName(hBox, name, size);
        return true;
    }
    char converted[MAX_NAME_CHARS * MAX_CHAR_BYTES];
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, wideLength,
                                           converted, sizeof converted, NULL, &usedDefault);
    if (length == 0) {
        // The flags are refused by an older system, and by code pages that
        // hold every character anyway (UTF-8, GB 18030).
        ReadAnsiName(hBox, name, size);
        return true;
    }
    if (usedDefault)
        return false;
    const int kept = WholeCharacters(converted, length, size - 1);
    CopyMemory(name, converted, kept);
    name[kept] = '\0';
    return true;
}
