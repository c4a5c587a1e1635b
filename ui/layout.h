// Where the dialog's controls lie: fitted to the font the dialog really
// got, and following the window's size.
#pragma once

#include <windows.h>

// Fits the controls below the list to the dialog's font, puts them below
// the list, grows the dialog until it holds them all, and keeps that
// arrangement as the one every later size is measured from. Call once,
// after the list exists.
void LayoutForFont(HWND hDlg);

// After a change of DPI: scales the list to `dpi`, fits the controls
// below it to the dialog's font again, keeps that arrangement as the base,
// and gives the window the system's `pSuggested` rectangle.
void LayoutForDpi(HWND hDlg, int dpi, const RECT* pSuggested);

// Gives the list the room of a client area of the given size and keeps
// the controls below it. At the size LayoutForFont left, nothing moves.
// Does nothing before LayoutForFont.
void LayoutForSize(HWND hDlg, int clientWidth, int clientHeight);

// The smallest window that still shows every control whole. False before
// LayoutForFont, when nothing is known yet.
bool GetMinimumWindowSize(POINT* pSize);
