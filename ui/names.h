// Reading a name from an edit box in the code page the file keeps.
#pragma once

#include <windows.h>

// Puts the text of the box `boxId` into `name` (`size` bytes, NUL
// included) in the ANSI code page, cut to what fits. False when the box
// holds a character that the code page cannot hold exactly: no look-alike
// and no '?' is ever put in its place. Where the box's text can only be
// had in the code page already, that text is taken as it is.
bool ReadStorableName(HWND hDlg, int boxId, char* name, int size);
