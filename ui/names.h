// Reading a name from an edit box in the code page the file keeps.
#pragma once

#include <windows.h>

// What reading a name found.
enum NameRead {
    NAME_READ,       // the name is in `name`
    NAME_UNSTORABLE, // a character the code page cannot hold exactly
    NAME_INVISIBLE,  // a tab or another control character, which the box
                     // does not show, pasted in with the text
    NAME_TOO_MANY,   // more characters than a name field keeps
    NAME_TOO_LONG,   // few enough characters, but more code-page bytes
                     // than the field keeps
};

// Puts the text of the box `boxId` into `name` (`size` bytes, NUL
// included) in the ANSI code page, and its length in characters into
// `*pCharacters`. Anything but NAME_READ leaves `name` empty: no look-alike
// and no '?' is ever put in place of a character, no name is cut short,
// and nothing that the box does not show is stored. Where the box's text
// can only be had in the code page already, that text is taken as it is.
NameRead ReadStorableName(HWND hDlg, int boxId, char* name, int size, int* pCharacters);
