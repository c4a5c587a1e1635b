// The smallest program that shows a dialog, built like the real one: the
// floor against which the real program's time to its dialog is measured.
#include <windows.h>

static INT_PTR CALLBACK BareDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    (void)lParam;
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_CLOSE) {
        EndDialog(hDlg, 0);
        return TRUE;
    }
    return FALSE;
}

extern "C" void ProgramStart()
{
    DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(100), NULL, BareDlgProc, 0);
    ExitProcess(0);
}
