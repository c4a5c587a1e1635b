// The program's entry point, with no C runtime start-up: the crash filter,
// the common controls and the main dialog, whose end ends the process.
#include <windows.h>
#include <commctrl.h>

#include "maindlg.h"
#include "resource.h"
#include "startup.h"

// A fault that nothing else handles ends here rather than in the system's
// crash reporting: one empty box, then the process goes.
static LONG WINAPI CrashFilter(EXCEPTION_POINTERS* exceptionInfo)
{
    (void)exceptionInfo;
    MessageBoxA(NULL, NULL, NULL, MB_OK);
    return EXCEPTION_EXECUTE_HANDLER;
}

extern "C" void ProgramStart()
{
    SetUnhandledExceptionFilter(CrashFilter);
    // The program's module, which holds the dialog template.
    const HINSTANCE hInstance = GetModuleHandleA(NULL);
    InitCommonControls();
    DialogBoxParamA(hInstance, MAKEINTRESOURCEA(IDD_MAIN), NULL, MainDlgProc, 0);
    ExitProcess(0);
}
