// The dots per inch a window is drawn at, and pixel sizes made for 96 dpi
// scaled to it.
#pragma once

#include <windows.h>

// What the program's pixel sizes are given for.
const int BASE_DPI = 96;

// The window's own DPI where the system tells it (per monitor), else the
// system's; BASE_DPI where neither can be had.
int GetWindowDpi(HWND hwnd);

// `pixels` at 96 dpi, scaled to `dpi` and rounded to the nearest pixel.
int ScaleToDpi(int pixels, int dpi);
