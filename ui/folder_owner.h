// Which Kestova works in a folder: the one that holds its Data.txt marks
// the folder and its window, so that a second copy started there can hand
// the user to the first instead of posing as it.
#pragma once

#include <windows.h>

// Marks the current folder as this Kestova's, with `hDlg` as its window,
// for the life of the process. Call once the open holds Data.txt.
void ClaimFolder(HWND hDlg);

// True when another Kestova has claimed the current folder. Its window, if
// it can be found, is restored and brought to the front.
bool ShowFolderOwner();
