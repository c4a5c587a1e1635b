// Names from the edit boxes, converted to the ANSI code page exactly or
// refused: the file keeps single code-page bytes, and a look-alike stored
// silently would not be what the user typed.
#include <windows.h>

#include "names.h"

// Bytes that a code page may need for one UTF-16 unit: two in a DBCS
// code page, three in UTF-8.
static const int MAX_CHAR_BYTES = 3;
// Characters read from a box at most: more than any name field holds. A
// longer text is refused by its length alone.
static const int MAX_NAME_CHARS = 256;

// A single-line box draws a tab or another control character as nothing,
// while the list and the file would keep it: a name copied from two cells
// of a spreadsheet would show as one word and be stored as two.
template <typename Char> static bool HasControlCharacter(const Char* text, int length)
{
    for (int i = 0; i < length; i++) {
        const unsigned code = static_cast<unsigned>(text[i]);
        if (code < 0x20 || code == 0x7F)
            return true;
    }
    return false;
}

// A name of `length` code-page bytes, checked and put into `name`: one
// that does not fit whole is refused rather than cut, since where a
// character takes more than one byte the box holds more than the field.
static NameRead StoreName(const char* text, int length, char* name, int size)
{
    if (length > size - 1)
        return NAME_TOO_LONG;
    CopyMemory(name, text, length);
    name[length] = '\0';
    return NAME_READ;
}

// The box's text as the dialog's ANSI messages give it, best-fit mapping
// and all: for a system that has no wide text to give.
static NameRead ReadAnsiName(HWND hBox, char* name, int size)
{
    char text[MAX_NAME_CHARS * MAX_CHAR_BYTES];
    const int length = static_cast<int>(
        SendMessageA(hBox, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)));
    if (HasControlCharacter(reinterpret_cast<const unsigned char*>(text), length))
        return NAME_INVISIBLE;
    return StoreName(text, length, name, size);
}

// A name's characters as a person counts them: a pair of UTF-16 halves is
// one character.
static int CountCharacters(const WCHAR* text, int length)
{
    int characters = 0;
    for (int i = 0; i < length; i++)
        if (text[i] < 0xDC00 || text[i] > 0xDFFF)
            characters++;
    return characters;
}

NameRead ReadStorableName(HWND hDlg, int boxId, char* name, int size, int* pCharacters)
{
    const HWND hBox = GetDlgItem(hDlg, boxId);
    name[0] = '\0';
    WCHAR wide[MAX_NAME_CHARS];
    SetLastError(ERROR_SUCCESS);
    const int wideLength = GetWindowTextW(hBox, wide, MAX_NAME_CHARS);
    if (wideLength == 0) {
        *pCharacters = 0;
        return GetLastError() != ERROR_SUCCESS ? ReadAnsiName(hBox, name, size) : NAME_READ;
    }
    // The box holds whatever was pasted into it, so that what it shows is
    // what is stored, or the add is refused with the name's length.
    *pCharacters = wideLength < MAX_NAME_CHARS - 1 ? CountCharacters(wide, wideLength)
                                                   : GetWindowTextLengthW(hBox);
    if (*pCharacters > size - 1)
        return NAME_TOO_MANY;
    if (HasControlCharacter(wide, wideLength))
        return NAME_INVISIBLE;
    char converted[MAX_NAME_CHARS * MAX_CHAR_BYTES];
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, wideLength,
                                           converted, sizeof converted, NULL, &usedDefault);
    // The flags are refused by an older system, and by code pages that
    // hold every character anyway (UTF-8, GB 18030).
    if (length == 0)
        return ReadAnsiName(hBox, name, size);
    if (usedDefault)
        return NAME_UNSTORABLE;
    return StoreName(converted, length, name, size);
}
