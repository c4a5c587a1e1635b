// What the parts of the end-to-end driver share: its options, how it
// reports, how it waits, and how it finds the running program's windows.
// Each command is a function from its arguments to lines on the output;
// driver.cpp holds the table that names them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "resource.h"

namespace driver {

// The program's control IDs, written out as a user's tool would know
// them, and held to the program's own.
const char kMainCaption[] = "Kestova";
const int kIdAdd = 1001;
const int kIdCommon = 1002;
const int kIdScientific = 1003;
const int kIdList = 5000;
static_assert(kIdAdd == IDC_ADDRECORD, "the button's ID");
static_assert(kIdCommon == IDC_COMMONNAME, "the common name box's ID");
static_assert(kIdScientific == IDC_SCIENTIFICNAME, "the scientific name box's ID");
static_assert(kIdList == IDC_PLANTLIST, "the list's ID");

// --- options ----------------------------------------------------------

// Bound of every wait, in milliseconds.
extern DWORD gTimeout;
// Picks the program among several that run at once (0: any).
extern DWORD gPid;
extern DWORD gNotPid;
// Lets the dialog be used while a message box is up, to see that nothing
// came with the box.
extern bool gWithBox;

// --- reporting --------------------------------------------------------

// A command that cannot do what it was asked throws this; the driver then
// says why on stderr and ends with status 1.
struct Failure {
    std::string what;
};

[[noreturn]] void Fail(const char* format, ...);
// One line of output: one fact, tab-separated fields.
void Say(const char* format, ...);

inline bool TimedOut(DWORD start)
{
    return GetTickCount() - start > gTimeout;
}

// A command's words, the command's own name first.
using Args = std::vector<std::string>;

unsigned long Number(const std::string& text);

// --- the program's windows (windows.cpp) ---------------------------------

std::string ClassOf(HWND hwnd);
std::string TextOf(HWND hwnd);
DWORD PidOf(HWND hwnd);

struct Found {
    std::vector<HWND> dialogs; // visible main dialogs
    std::vector<HWND> boxes;   // visible message boxes
};
Found Look();
void ReportBox(HWND box);

// The one visible main dialog of the wanted process, within the timeout. A
// message box that shows up instead fails the wait, unless --with-box.
HWND WaitDialog();
HWND Control(HWND dialog, int id);
// SendMessage, bounded: a hung or blocked target must not hang the driver.
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Posted, not sent: a click that opens a message box would hold a sent
// message until somebody dismisses the box.
void PostClick(HWND dialog);
RECT ChildRect(HWND dialog, HWND child);

// --- the list, read across processes (listview.cpp) ----------------------

struct Row {
    std::string common, scientific;
};
int RowCount(HWND list);
std::vector<Row> ReadRows(HWND dialog);

// --- commands -----------------------------------------------------------

// windows.cpp
void CmdDialog(const Args&);
void CmdPid(const Args&);
void CmdAlive(const Args&);
void CmdBox(const Args&);
void CmdBoxBeforeDialog(const Args&);
void CmdBoxes(const Args&);
void CmdDismiss(const Args&);
void CmdNoBox(const Args&);
void CmdAdd(const Args&);
void CmdAddMany(const Args&);
void CmdPress(const Args&);
void CmdSet(const Args&);
void CmdGet(const Args&);
void CmdGetWide(const Args&);
void CmdFocus(const Args&);
void CmdSelection(const Args&);
void CmdForeground(const Args&);
void CmdMinimise(const Args&);
void CmdIconic(const Args&);
void CmdAcp(const Args&);
void CmdCentre(const Args&);
void CmdClose(const Args&);
void CmdCloseButton(const Args&);
void CmdMaxButton(const Args&);
void CmdScreenRect(const Args&);
void CmdLayout(const Args&);
void CmdResize(const Args&);
// listview.cpp
void CmdRows(const Args&);
void CmdColumns(const Args&);
void CmdListFocus(const Args&);
void CmdRowHeight(const Args&);
void CmdDpiChanged(const Args&);
void CmdLook(const Args&);
void CmdTop(const Args&);
void CmdCue(const Args&);
// metrics.cpp
void CmdFontFit(const Args&);
// files.cpp
void CmdMakeDb(const Args&);
void CmdMakePacked(const Args&);
void CmdDumpDb(const Args&);
void CmdPoke(const Args&);
// faults.cpp
void CmdKill(const Args&);
void CmdFault(const Args&);
void CmdKillCycle(const Args&);

} // namespace driver
