// Finding the running program's dialog and message boxes, and working them
// as a user would: typing names, clicking, dismissing, closing. Also where
// the controls lie, for the layout checks and for real mouse clicks.

#include <cstring>

#include "driver.h"

namespace driver {

namespace {

std::string CaptionOf(HWND hwnd)
{
    char text[512] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

bool PidWanted(DWORD pid)
{
    if (gPid && pid != gPid)
        return false;
    if (gNotPid && pid == gNotPid)
        return false;
    return true;
}

bool IsMainDialog(HWND hwnd)
{
    return ClassOf(hwnd) == "#32770" && CaptionOf(hwnd) == kMainCaption;
}

BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM lParam)
{
    Found* found = reinterpret_cast<Found*>(lParam);
    if (!IsWindowVisible(hwnd) || ClassOf(hwnd) != "#32770" || !PidWanted(PidOf(hwnd)))
        return TRUE;
    if (IsMainDialog(hwnd))
        found->dialogs.push_back(hwnd);
    else
        found->boxes.push_back(hwnd);
    return TRUE;
}

// The box's text on one line: a line break is written as the two
// characters \n, so that a text of several paragraphs stays one fact.
std::string BoxText(HWND box)
{
    HWND control = GetDlgItem(box, 0xFFFF);
    if (!control)
        return "(no text control)";
    std::string text;
    for (char c : TextOf(control)) {
        if (c == '\n')
            text += "\\n";
        else if (c != '\r')
            text += c;
    }
    return text;
}

// Whose the box is: "dialog" when the program's main dialog owns it (shown
// or not yet), "none" without an owner.
const char* OwnerOf(HWND box)
{
    HWND owner = GetWindow(box, GW_OWNER);
    if (!owner)
        return "none";
    return IsMainDialog(owner) && PidOf(owner) == PidOf(box) ? "dialog" : "other";
}

HWND WaitBox()
{
    DWORD start = GetTickCount();
    for (;;) {
        Found found = Look();
        if (!found.boxes.empty())
            return found.boxes[0];
        if (TimedOut(start))
            Fail("no message box within %lu ms", gTimeout);
        Sleep(20);
    }
}

void FailIfBox()
{
    Found found = Look();
    if (!found.boxes.empty()) {
        ReportBox(found.boxes[0]);
        Fail("a message box is showing");
    }
}

void SayRect(const char* name, const RECT& rect)
{
    Say("%s\t%ld,%ld\t%ldx%ld\n", name, rect.left, rect.top, rect.right - rect.left,
        rect.bottom - rect.top);
}

HANDLE OpenForWait(DWORD pid)
{
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (!process)
        Fail("cannot open process %lu (%lu)", pid, GetLastError());
    return process;
}

} // namespace

std::string ClassOf(HWND hwnd)
{
    char name[256] = "";
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

// Through the window's own WM_GETTEXT, bounded.
std::string TextOf(HWND hwnd)
{
    char text[512] = "";
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, gTimeout, &result))
        Fail("WM_GETTEXT to %p got no answer", static_cast<void*>(hwnd));
    return text;
}

DWORD PidOf(HWND hwnd)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

Found Look()
{
    Found found;
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&found));
    return found;
}

void ReportBox(HWND box)
{
    Say("box\t%s\t%s\n", CaptionOf(box).c_str(), BoxText(box).c_str());
}

HWND WaitDialog()
{
    DWORD start = GetTickCount();
    for (;;) {
        Found found = Look();
        if (!found.boxes.empty() && !gWithBox) {
            ReportBox(found.boxes[0]);
            Fail("a message box is showing");
        }
        if (found.dialogs.size() > 1)
            Fail("%u main dialogs are showing", static_cast<unsigned>(found.dialogs.size()));
        if (found.dialogs.size() == 1)
            return found.dialogs[0];
        if (TimedOut(start))
            Fail("no main dialog within %lu ms", gTimeout);
        Sleep(20);
    }
}

HWND Control(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    if (!control)
        Fail("the dialog has no control %d", id);
    return control;
}

LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG, gTimeout, &result))
        Fail("message 0x%x got no answer", message);
    return static_cast<LRESULT>(result);
}

void PostClick(HWND dialog)
{
    if (!PostMessageA(Control(dialog, kIdAdd), BM_CLICK, 0, 0))
        Fail("cannot post the click");
}

RECT ChildRect(HWND dialog, HWND child)
{
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void CmdDialog(const Args&)
{
    WaitDialog();
    Say("dialog\n");
}

void CmdPid(const Args&)
{
    Say("pid\t%lu\n", PidOf(WaitDialog()));
}

void CmdAlive(const Args&)
{
    HANDLE process = OpenForWait(PidOf(WaitDialog()));
    bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    Say("alive\t%d\n", running ? 1 : 0);
}

void CmdBox(const Args&)
{
    ReportBox(WaitBox());
}

// A box that is up while the main dialog is not yet visible was shown
// before the dialog.
void CmdBoxBeforeDialog(const Args&)
{
    HWND box = WaitBox();
    Found found = Look();
    ReportBox(box);
    Say("owner\t%s\n", OwnerOf(box));
    Say("dialogvisible\t%d\n", found.dialogs.empty() ? 0 : 1);
}

// The boxes that are up over the shown dialog, who owns each, and whether
// the dialog still takes input.
void CmdBoxes(const Args&)
{
    bool withBox = gWithBox;
    gWithBox = true;
    HWND dialog = WaitDialog();
    gWithBox = withBox;
    Found found = Look();
    Say("boxes\t%u\n", static_cast<unsigned>(found.boxes.size()));
    for (HWND box : found.boxes) {
        ReportBox(box);
        Say("owner\t%s\n", OwnerOf(box));
    }
    Say("dialogenabled\t%d\n", IsWindowEnabled(dialog) ? 1 : 0);
}

void CmdDismiss(const Args&)
{
    HWND box = WaitBox();
    if (!PostMessageA(box, WM_COMMAND, IDOK, 0))
        Fail("cannot post IDOK to the box");
    DWORD start = GetTickCount();
    while (IsWindow(box)) {
        if (TimedOut(start))
            Fail("the box is still up %lu ms after IDOK", gTimeout);
        Sleep(10);
    }
}

void CmdNoBox(const Args&)
{
    FailIfBox();
    Say("nobox\n");
}

namespace {

// Clicks the button and waits until the click has had its effect: a new
// row, or a message box (which stays up for the caller to check).
void ClickAndWait(HWND dialog)
{
    HWND list = Control(dialog, kIdList);
    int before = RowCount(list);
    PostClick(dialog);
    DWORD start = GetTickCount();
    for (;;) {
        Found found = Look();
        if (!found.boxes.empty()) {
            ReportBox(found.boxes[0]);
            return;
        }
        if (RowCount(list) != before) {
            Say("added\n");
            return;
        }
        if (TimedOut(start))
            Fail("the click had no effect within %lu ms", gTimeout);
        Sleep(10);
    }
}

} // namespace

// Puts both names into the boxes and clicks.
void CmdAdd(const Args& args)
{
    HWND dialog = WaitDialog();
    Send(Control(dialog, kIdCommon), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(args[1].c_str()));
    Send(Control(dialog, kIdScientific), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(args[2].c_str()));
    ClickAndWait(dialog);
}

// Adds "Added k" / "Addita k" for k from FROM to TO, as fast as the program
// takes them: the click is sent, so that it returns once the add is done.
// Says how many were added, then the box of a refused add, if one came.
void CmdAddMany(const Args& args)
{
    HWND dialog = WaitDialog();
    HWND list = Control(dialog, kIdList);
    const unsigned long last = Number(args[2]);
    unsigned long added = 0;
    for (unsigned long k = Number(args[1]); k <= last; ++k) {
        const std::string common = "Added " + std::to_string(k);
        const std::string scientific = "Addita " + std::to_string(k);
        Send(Control(dialog, kIdCommon), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(common.c_str()));
        Send(Control(dialog, kIdScientific), WM_SETTEXT, 0,
             reinterpret_cast<LPARAM>(scientific.c_str()));
        const int before = RowCount(list);
        DWORD_PTR result = 0;
        // A box keeps the click from returning, its own message loop
        // running, so the send waits only a moment before the box is looked
        // for; an add that takes longer still counts once its row is there.
        const UINT kClickWaitMs = 1000;
        SendMessageTimeoutA(Control(dialog, kIdAdd), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, kClickWaitMs,
                            &result);
        const DWORD start = GetTickCount();
        while (RowCount(list) != before + 1) {
            Found found = Look();
            if (!found.boxes.empty()) {
                Say("added\t%lu\n", added);
                ReportBox(found.boxes[0]);
                return;
            }
            if (TimedOut(start)) {
                Say("added\t%lu\n", added);
                Fail("add %lu neither added a row nor showed a box", k);
            }
            Sleep(10);
        }
        ++added;
    }
    Say("added\t%lu\n", added);
}

// Puts text into a box from outside, as WM_SETTEXT does.
void CmdSet(const Args& args)
{
    int id = static_cast<int>(Number(args[1]));
    Send(Control(WaitDialog(), id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(args[2].c_str()));
}

// Clicks with whatever the boxes hold.
void CmdPress(const Args&)
{
    ClickAndWait(WaitDialog());
}

void CmdGet(const Args& args)
{
    int id = static_cast<int>(Number(args[1]));
    Say("text\t%d\t%s\n", id, TextOf(Control(WaitDialog(), id)).c_str());
}

// The box's text as the program holds it, in UTF-8, through the wide
// WM_GETTEXT: the ANSI one would give look-alikes for what the code page
// lacks.
void CmdGetWide(const Args& args)
{
    int id = static_cast<int>(Number(args[1]));
    HWND control = Control(WaitDialog(), id);
    WCHAR wide[512] = L"";
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(wide),
                             SMTO_ABORTIFHUNG, gTimeout, &result))
        Fail("WM_GETTEXT to %d got no answer", id);
    char text[2048] = "";
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    Say("text\t%d\t%s\n", id, text);
}

// The control that has the keyboard focus in the program's thread.
void CmdFocus(const Args&)
{
    HWND dialog = WaitDialog();
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info))
        Fail("no thread information (%lu)", GetLastError());
    if (!info.hwndFocus || GetParent(info.hwndFocus) != dialog)
        Say("focus\tnone\n");
    else
        Say("focus\t%d\n", GetDlgCtrlID(info.hwndFocus));
}

// Which part of a box's text is selected, as EM_GETSEL gives it.
void CmdSelection(const Args& args)
{
    int id = static_cast<int>(Number(args[1]));
    DWORD start = 0;
    DWORD end = 0;
    HWND box = Control(WaitDialog(), id);
    // The two positions come back in the result as well, which crosses
    // between processes where pointers do not.
    LRESULT both = Send(box, EM_GETSEL, 0, 0);
    start = LOWORD(both);
    end = HIWORD(both);
    Say("selection\t%d\t%lu\t%lu\tof\t%ld\n", id, start, end,
        static_cast<long>(Send(box, WM_GETTEXTLENGTH, 0, 0)));
}

// The Windows pid of the process whose main dialog is the foreground
// window, or none.
void CmdForeground(const Args&)
{
    DWORD start = GetTickCount();
    for (;;) {
        HWND front = GetForegroundWindow();
        if (front && ClassOf(front) == "#32770" && TextOf(front) == kMainCaption) {
            Say("foreground\t%lu\n", PidOf(front));
            return;
        }
        if (TimedOut(start)) {
            Say("foreground\tnone\n");
            return;
        }
        Sleep(20);
    }
}

// Minimises the dialog, as its caption's button would.
void CmdMinimise(const Args&)
{
    HWND dialog = WaitDialog();
    ShowWindow(dialog, SW_MINIMIZE);
    DWORD start = GetTickCount();
    while (!IsIconic(dialog)) {
        if (TimedOut(start))
            Fail("the dialog did not minimise");
        Sleep(20);
    }
    Say("iconic\t1\n");
}

void CmdIconic(const Args&)
{
    Say("iconic\t%d\n", IsIconic(WaitDialog()) != 0);
}

// The ANSI code page, which the program's names are stored in.
void CmdAcp(const Args&)
{
    Say("acp\t%u\n", GetACP());
}

// The middle of a control in screen coordinates, for a real mouse click,
// and whether a message box covers that point, which would take the click
// instead.
void CmdCentre(const Args& args)
{
    int id = static_cast<int>(Number(args[1]));
    bool withBox = gWithBox;
    gWithBox = true;
    HWND control = Control(WaitDialog(), id);
    gWithBox = withBox;
    RECT rect;
    GetWindowRect(control, &rect);
    POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    bool covered = false;
    for (HWND box : Look().boxes) {
        RECT boxRect;
        GetWindowRect(box, &boxRect);
        covered = covered || PtInRect(&boxRect, centre);
    }
    Say("centre\t%d\t%ld\t%ld\tunderbox=%d\n", id, centre.x, centre.y, covered ? 1 : 0);
}

void CmdClose(const Args&)
{
    HWND dialog = WaitDialog();
    FailIfBox();
    HANDLE process = OpenForWait(PidOf(dialog));
    if (!PostMessageA(dialog, WM_CLOSE, 0, 0))
        Fail("cannot post WM_CLOSE");
    if (WaitForSingleObject(process, gTimeout) != WAIT_OBJECT_0)
        Fail("the process did not end within %lu ms", gTimeout);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    Say("exit\t%lu\n", code);
}

namespace {

// Where a mouse click would hit the caption's button that answers hit
// tests with `hit`, in screen coordinates, as the window itself answers.
void SayCaptionButton(const char* name, LRESULT wanted)
{
    HWND dialog = WaitDialog();
    RECT window;
    GetWindowRect(dialog, &window);
    long sumX = 0, sumY = 0, hits = 0;
    for (LONG y = window.top; y < window.top + 48 && y < window.bottom; ++y)
        for (LONG x = window.right - 120; x < window.right; ++x) {
            LRESULT hit = Send(dialog, WM_NCHITTEST, 0, MAKELPARAM(x, y));
            if (hit == wanted) {
                sumX += x;
                sumY += y;
                ++hits;
            }
        }
    if (!hits)
        Fail("no %s in the caption", name);
    Say("%s\t%ld\t%ld\n", name, sumX / hits, sumY / hits);
}

} // namespace

void CmdCloseButton(const Args&)
{
    SayCaptionButton("closebutton", HTCLOSE);
}

void CmdMaxButton(const Args&)
{
    SayCaptionButton("maxbutton", HTMAXBUTTON);
}

// A control's rectangle on the screen, for a look at its pixels.
void CmdScreenRect(const Args& args)
{
    int id = static_cast<int>(Number(args[1]));
    RECT rect;
    GetWindowRect(Control(WaitDialog(), id), &rect);
    SayRect("screenrect", rect);
}

// Where each control lies in the dialog's client area, and whether the
// list hides any of the others.
void CmdLayout(const Args&)
{
    HWND dialog = WaitDialog();
    RECT client;
    GetClientRect(dialog, &client);
    Say("client\t%ldx%ld\n", client.right, client.bottom);
    RECT list = ChildRect(dialog, Control(dialog, kIdList));
    const int ids[] = {kIdList, kIdAdd, kIdCommon, kIdScientific};
    for (int id : ids) {
        HWND control = Control(dialog, id);
        RECT rect = ChildRect(dialog, control);
        RECT overlap;
        bool underList = id != kIdList && IntersectRect(&overlap, &rect, &list);
        bool inside = rect.left >= 0 && rect.top >= 0 && rect.right <= client.right &&
                      rect.bottom <= client.bottom;
        Say("control\t%d\t%ld,%ld\t%ldx%ld\tvisible=%d\tinside=%d\tunderlist=%d\n", id, rect.left,
            rect.top, rect.right - rect.left, rect.bottom - rect.top, IsWindowVisible(control) != 0,
            inside, underList);
    }
    RECT window;
    GetWindowRect(dialog, &window);
    SayRect("window", window);
    RECT screenList;
    GetWindowRect(Control(dialog, kIdList), &screenList);
    SayRect("listscreen", screenList);
}

void CmdResize(const Args& args)
{
    int width = static_cast<int>(Number(args[1]));
    int height = static_cast<int>(Number(args[2]));
    if (!SetWindowPos(WaitDialog(), nullptr, 0, 0, width, height,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
        Fail("cannot resize the dialog");
}

} // namespace driver
