// The window's DPI: looked up at run time, since GetDpiForWindow came
// long after the systems the program starts on.
#include <windows.h>

#include "dpi.h"

typedef UINT(WINAPI* GetDpiForWindowProc)(HWND);

int GetWindowDpi(HWND hwnd)
{
    const HMODULE hUser = GetModuleHandleA("user32.dll");
    const GetDpiForWindowProc getDpi =
        hUser ? reinterpret_cast<GetDpiForWindowProc>(
                    reinterpret_cast<void*>(GetProcAddress(hUser, "GetDpiForWindow")))
              : NULL;
    int dpi = getDpi ? static_cast<int>(getDpi(hwnd)) : 0;
    if (dpi <= 0) {
        const HDC hdc = GetDC(hwnd);
        dpi = GetDeviceCaps(hdc, LOGPIXELSY);
        ReleaseDC(hwnd, hdc);
    }
    return dpi > 0 ? dpi : BASE_DPI;
}

int ScaleToDpi(int pixels, int dpi)
{
    return MulDiv(pixels, dpi, BASE_DPI);
}
