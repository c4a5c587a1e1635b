// Drives the running program from outside, as a second Win32 process on
// the same desktop would: finds its dialog and message boxes, types into
// its boxes, clicks, reads the list, and closes, kills or faults it. It
// also makes and reads database files, so that the checks on the file do
// not share code with the store they check.
//
//   e2e-driver [--timeout MS] [--pid P] [--not-pid P] [--with-box 1]
//              [--out FILE] COMMAND ARGS... [:: COMMAND ARGS...]...
//
// --pid and --not-pid pick the program among several that run at once.
// Every wait is bounded by --timeout. Output is one line per fact, so that
// the harness compares it with plain text. The exit status is 0 when every
// command did what it was asked, 1 otherwise (the reason is on stderr).

#include <windows.h>
#include <commctrl.h>

#include <fcntl.h>
#include <io.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kMainCaption[] = "Kestova";
const int kIdAdd = 1001;
const int kIdCommon = 1002;
const int kIdScientific = 1003;
const int kIdList = 5000;

const uint32_t kMapSize = 1000000;
const uint32_t kMagic = 0x4B657374;
const uint32_t kHeaderSize = 77;
const uint32_t kStride = 16528;
const uint32_t kNodeUsed = 136;

DWORD gTimeout = 10000;
DWORD gPid = 0;
DWORD gNotPid = 0;
FILE* gOut = stdout;
// Lets the list be read while a message box is up, to see that no row
// came with it.
bool gWithBox = false;
// Inside a virtual desktop nobody reads our stdout: the output goes to a
// file that appears under its name only once it is complete.
std::string gOutPath;

struct Failure {
    std::string what;
};

[[noreturn]] void Fail(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw Failure{text};
}

void Say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(gOut, format, args);
    va_end(args);
    fflush(gOut);
}

DWORD Now()
{
    return GetTickCount();
}

bool TimedOut(DWORD start)
{
    return Now() - start > gTimeout;
}

std::string ClassOf(HWND hwnd)
{
    char name[256] = "";
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

// Goes through the window's own WM_GETTEXT, bounded, since a hung or
// blocked target must not hang the driver.
std::string TextOf(HWND hwnd)
{
    char text[512] = "";
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, gTimeout, &result))
        Fail("WM_GETTEXT to %p got no answer", static_cast<void*>(hwnd));
    return text;
}

std::string CaptionOf(HWND hwnd)
{
    char text[512] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

DWORD PidOf(HWND hwnd)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

bool PidWanted(DWORD pid)
{
    if (gPid && pid != gPid)
        return false;
    if (gNotPid && pid == gNotPid)
        return false;
    return true;
}

struct Found {
    std::vector<HWND> dialogs; // visible main dialogs
    std::vector<HWND> boxes;   // visible message boxes
};

BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM lParam)
{
    Found* found = reinterpret_cast<Found*>(lParam);
    if (!IsWindowVisible(hwnd) || ClassOf(hwnd) != "#32770" || !PidWanted(PidOf(hwnd)))
        return TRUE;
    if (CaptionOf(hwnd) == kMainCaption)
        found->dialogs.push_back(hwnd);
    else
        found->boxes.push_back(hwnd);
    return TRUE;
}

Found Look()
{
    Found found;
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::string BoxText(HWND box)
{
    HWND text = GetDlgItem(box, 0xFFFF);
    return text ? TextOf(text) : std::string("(no text control)");
}

void ReportBox(HWND box)
{
    Say("box\t%s\t%s\n", CaptionOf(box).c_str(), BoxText(box).c_str());
}

// Waits for the one main dialog of the wanted process. A message box that
// shows up instead is a failure here: the cases that expect one wait for
// it first.
HWND WaitDialog()
{
    DWORD start = Now();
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

HWND WaitBox()
{
    DWORD start = Now();
    for (;;) {
        Found found = Look();
        if (!found.boxes.empty())
            return found.boxes[0];
        if (TimedOut(start))
            Fail("no message box within %lu ms", gTimeout);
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

// Memory in the program's process for list-view messages that carry
// pointers, which are not carried between processes.
struct Remote {
    HANDLE process = nullptr;
    char* base = nullptr;
    explicit Remote(HWND owner)
    {
        process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                              PidOf(owner));
        if (!process)
            Fail("cannot open the program's process (%lu)", GetLastError());
        base = static_cast<char*>(
            VirtualAllocEx(process, nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!base)
            Fail("cannot allocate in the program's process (%lu)", GetLastError());
    }
    ~Remote()
    {
        if (base)
            VirtualFreeEx(process, base, 0, MEM_RELEASE);
        if (process)
            CloseHandle(process);
    }
    void Write(size_t offset, const void* data, size_t size)
    {
        SIZE_T done = 0;
        if (!WriteProcessMemory(process, base + offset, data, size, &done) || done != size)
            Fail("cannot write into the program's process");
    }
    void Read(size_t offset, void* data, size_t size)
    {
        SIZE_T done = 0;
        if (!ReadProcessMemory(process, base + offset, data, size, &done) || done != size)
            Fail("cannot read from the program's process");
    }
};

const size_t kRemoteText = 1024;
const int kRemoteTextSize = 1024;

std::string CellText(HWND list, Remote& remote, int row, int column)
{
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = remote.base + kRemoteText;
    item.cchTextMax = kRemoteTextSize;
    remote.Write(0, &item, sizeof item);
    char nul = 0;
    remote.Write(kRemoteText, &nul, 1);
    Send(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(remote.base));
    char text[kRemoteTextSize + 1] = "";
    remote.Read(kRemoteText, text, kRemoteTextSize);
    return text;
}

int RowCount(HWND list)
{
    return static_cast<int>(Send(list, LVM_GETITEMCOUNT, 0, 0));
}

struct Row {
    std::string common, scientific;
};

std::vector<Row> ReadRows(HWND dialog)
{
    HWND list = Control(dialog, kIdList);
    Remote remote(list);
    std::vector<Row> rows;
    int count = RowCount(list);
    for (int i = 0; i < count; ++i)
        rows.push_back({CellText(list, remote, i, 0), CellText(list, remote, i, 1)});
    return rows;
}

void FailIfBox()
{
    Found found = Look();
    if (!found.boxes.empty()) {
        ReportBox(found.boxes[0]);
        Fail("a message box is showing");
    }
}

void CmdRows()
{
    HWND dialog = WaitDialog();
    std::vector<Row> rows = ReadRows(dialog);
    Say("rows\t%u\n", static_cast<unsigned>(rows.size()));
    for (const Row& row : rows)
        Say("row\t%s\t%s\n", row.common.c_str(), row.scientific.c_str());
}

void CmdColumns()
{
    HWND list = Control(WaitDialog(), kIdList);
    Remote remote(list);
    for (int i = 0;; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        column.pszText = remote.base + kRemoteText;
        column.cchTextMax = kRemoteTextSize;
        remote.Write(0, &column, sizeof column);
        if (!Send(list, LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(remote.base)))
            break;
        remote.Read(0, &column, sizeof column);
        char text[kRemoteTextSize + 1] = "";
        remote.Read(kRemoteText, text, kRemoteTextSize);
        Say("column\t%d\tfmt=%d\twidth=%d\t%s\n", i, column.fmt & LVCFMT_JUSTIFYMASK, column.cx,
            text);
    }
}

RECT ClientRectOf(HWND dialog, HWND child)
{
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void SayRect(const char* name, const RECT& rect)
{
    Say("%s\t%ld,%ld\t%ldx%ld\n", name, rect.left, rect.top, rect.right - rect.left,
        rect.bottom - rect.top);
}

void CmdLook()
{
    HWND dialog = WaitDialog();
    HWND list = Control(dialog, kIdList);
    Say("class\t%s\n", ClassOf(list).c_str());
    Say("textcolor\t0x%08lX\n", static_cast<unsigned long>(Send(list, LVM_GETTEXTCOLOR, 0, 0)));
    Say("bkcolor\t0x%08lX\n", static_cast<unsigned long>(Send(list, LVM_GETBKCOLOR, 0, 0)));
    Say("textbkcolor\t0x%08lX\n", static_cast<unsigned long>(Send(list, LVM_GETTEXTBKCOLOR, 0, 0)));
    Say("exlvstyle\t0x%lX\n",
        static_cast<unsigned long>(Send(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)));
    LONG style = GetWindowLongA(list, GWL_STYLE);
    Say("report\t%d\n", (style & LVS_TYPEMASK) == LVS_REPORT);
    Say("child\t%d\n", (style & WS_CHILD) != 0);
    Say("clientedge\t%d\n", (GetWindowLongA(list, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0);
    SayRect("rect", ClientRectOf(dialog, list));
}

// Where each control lies in the dialog's client area, and whether the
// list hides any of the others.
void CmdLayout()
{
    HWND dialog = WaitDialog();
    RECT client;
    GetClientRect(dialog, &client);
    Say("client\t%ldx%ld\n", client.right, client.bottom);
    RECT list = ClientRectOf(dialog, Control(dialog, kIdList));
    const int ids[] = {kIdList, kIdAdd, kIdCommon, kIdScientific};
    for (int id : ids) {
        HWND control = Control(dialog, id);
        RECT rect = ClientRectOf(dialog, control);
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

// Where a mouse click would hit the caption's close button, in screen
// coordinates, as the window itself answers hit tests.
void CmdCloseButton()
{
    HWND dialog = WaitDialog();
    RECT window;
    GetWindowRect(dialog, &window);
    long sumX = 0, sumY = 0, hits = 0;
    for (LONG y = window.top; y < window.top + 48 && y < window.bottom; ++y)
        for (LONG x = window.right - 80; x < window.right; ++x) {
            LRESULT hit = Send(dialog, WM_NCHITTEST, 0, MAKELPARAM(x, y));
            if (hit == HTCLOSE) {
                sumX += x;
                sumY += y;
                ++hits;
            }
        }
    if (!hits)
        Fail("no close button in the caption");
    Say("closebutton\t%ld\t%ld\n", sumX / hits, sumY / hits);
}

// Draws the caption as the active window's. Under Wine's virtual desktop
// with no window manager the dialog never becomes active by itself.
void CmdDrawActive()
{
    Send(WaitDialog(), WM_NCACTIVATE, TRUE, 0);
}

void CmdResize(int width, int height)
{
    if (!SetWindowPos(WaitDialog(), nullptr, 0, 0, width, height,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
        Fail("cannot resize the dialog");
}

void CmdSet(int id, const char* text)
{
    Send(Control(WaitDialog(), id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void CmdGet(int id)
{
    Say("text\t%d\t%s\n", id, TextOf(Control(WaitDialog(), id)).c_str());
}

void CmdLimit(int id)
{
    Say("limit\t%d\t%ld\n", id,
        static_cast<long>(Send(Control(WaitDialog(), id), EM_GETLIMITTEXT, 0, 0)));
}

// Posted, not sent: a click that opens a message box would hold a sent
// message until somebody dismisses the box.
void PostClick(HWND dialog)
{
    if (!PostMessageA(Control(dialog, kIdAdd), BM_CLICK, 0, 0))
        Fail("cannot post the click");
}

// Types both names, clicks, and waits until the click has had its effect:
// a new row, or a message box (which stays up for the caller to check).
void CmdAdd(const char* common, const char* scientific)
{
    HWND dialog = WaitDialog();
    HWND list = Control(dialog, kIdList);
    Send(Control(dialog, kIdCommon), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(common));
    Send(Control(dialog, kIdScientific), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(scientific));
    int before = RowCount(list);
    PostClick(dialog);
    DWORD start = Now();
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

void CmdClick()
{
    PostClick(WaitDialog());
}

void CmdBox()
{
    ReportBox(WaitBox());
}

// A box that is up while the main dialog is not yet visible was shown
// before the dialog.
void CmdBoxBeforeDialog()
{
    HWND box = WaitBox();
    Found found = Look();
    ReportBox(box);
    Say("dialogvisible\t%d\n", found.dialogs.empty() ? 0 : 1);
}

void CmdDismiss()
{
    HWND box = WaitBox();
    if (!PostMessageA(box, WM_COMMAND, IDOK, 0))
        Fail("cannot post IDOK to the box");
    DWORD start = Now();
    while (IsWindow(box)) {
        if (TimedOut(start))
            Fail("the box is still up %lu ms after IDOK", gTimeout);
        Sleep(10);
    }
}

void CmdNoBox()
{
    FailIfBox();
    Say("nobox\n");
}

HANDLE OpenForWait(DWORD pid)
{
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE |
                                     PROCESS_CREATE_THREAD | PROCESS_VM_OPERATION,
                                 FALSE, pid);
    if (!process)
        Fail("cannot open process %lu (%lu)", pid, GetLastError());
    return process;
}

void WaitExit(HANDLE process)
{
    if (WaitForSingleObject(process, gTimeout) != WAIT_OBJECT_0)
        Fail("the process did not end within %lu ms", gTimeout);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    Say("exit\t%lu\n", code);
}

void CmdClose()
{
    HWND dialog = WaitDialog();
    FailIfBox();
    HANDLE process = OpenForWait(PidOf(dialog));
    if (!PostMessageA(dialog, WM_CLOSE, 0, 0))
        Fail("cannot post WM_CLOSE");
    WaitExit(process);
    CloseHandle(process);
}

void CmdPid()
{
    Say("pid\t%lu\n", PidOf(WaitDialog()));
}

void CmdAlive()
{
    HWND dialog = WaitDialog();
    HANDLE process = OpenForWait(PidOf(dialog));
    bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    Say("alive\t%d\n", running ? 1 : 0);
}

void CmdKill()
{
    HANDLE process = OpenForWait(PidOf(WaitDialog()));
    TerminateProcess(process, 9);
    WaitExit(process);
    CloseHandle(process);
}

// Starts a thread in the program at an address where no code lies: a
// fault that none of the program's own code can handle.
void CmdFault(uintptr_t address)
{
    HWND dialog = WaitDialog();
    HANDLE process = OpenForWait(PidOf(dialog));
    HANDLE thread =
        CreateRemoteThread(process, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(address),
                           nullptr, 0, nullptr);
    if (!thread)
        Fail("cannot start a thread in the program (%lu)", GetLastError());
    CloseHandle(thread);
    CloseHandle(process);
}

// The dialog template as the executable carries it, read back from its
// resources rather than trusted from the script it was made from.
struct Reader {
    const unsigned char* p;
    const unsigned char* start;
    const unsigned char* end;
    void Need(size_t n)
    {
        if (static_cast<size_t>(end - p) < n)
            Fail("the dialog template ends early");
    }
    uint16_t Word()
    {
        Need(2);
        uint16_t v;
        memcpy(&v, p, 2);
        p += 2;
        return v;
    }
    uint32_t Dword()
    {
        Need(4);
        uint32_t v;
        memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    int16_t Short()
    {
        return static_cast<int16_t>(Word());
    }
    uint8_t Byte()
    {
        Need(1);
        return *p++;
    }
    std::string String()
    {
        std::string text;
        for (uint16_t c = Word(); c; c = Word())
            text += c < 128 ? static_cast<char>(c) : '?';
        return text;
    }
    // A name or an ordinal, as printed: "#n" for an ordinal.
    std::string NameOrOrdinal()
    {
        Need(2);
        uint16_t first;
        memcpy(&first, p, 2);
        if (first == 0xFFFF) {
            Word();
            return "#" + std::to_string(Word());
        }
        return String();
    }
    void AlignDword()
    {
        while ((p - start) % 4)
            ++p;
    }
};

void CmdTemplate(const char* exe)
{
    HMODULE module = LoadLibraryExA(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        Fail("cannot load %s as data (%lu)", exe, GetLastError());
    HRSRC found =
        FindResourceA(module, MAKEINTRESOURCEA(1000), reinterpret_cast<LPCSTR>(RT_DIALOG));
    if (!found)
        Fail("no dialog resource 1000");
    HGLOBAL loaded = LoadResource(module, found);
    const unsigned char* bytes = static_cast<const unsigned char*>(LockResource(loaded));
    Reader r{bytes, bytes, bytes + SizeofResource(module, found)};
    uint16_t version = r.Word();
    uint16_t signature = r.Word();
    Say("dialogex\t%d\n", version == 1 && signature == 0xFFFF);
    if (version != 1 || signature != 0xFFFF)
        return;
    uint32_t help = r.Dword();
    uint32_t exStyle = r.Dword();
    uint32_t style = r.Dword();
    uint16_t count = r.Word();
    int x = r.Short(), y = r.Short(), cx = r.Short(), cy = r.Short();
    Say("dialog\tstyle=0x%08X\texstyle=0x%X\thelp=%u\t%d,%d\t%dx%d\n", style, exStyle, help, x, y,
        cx, cy);
    std::string menu = r.NameOrOrdinal();
    std::string windowClass = r.NameOrOrdinal();
    Say("menu\t%s\n", menu.c_str());
    Say("windowclass\t%s\n", windowClass.c_str());
    Say("caption\t%s\n", r.String().c_str());
    if (style & (DS_SETFONT | DS_SHELLFONT)) {
        int points = r.Word();
        int weight = r.Word();
        int italic = r.Byte();
        int charset = r.Byte();
        Say("font\t%d\t%d\titalic=%d\tcharset=%d\t%s\n", points, weight, italic, charset,
            r.String().c_str());
    }
    Say("controls\t%u\n", count);
    for (unsigned i = 0; i < count; ++i) {
        r.AlignDword();
        uint32_t itemHelp = r.Dword();
        uint32_t itemExStyle = r.Dword();
        uint32_t itemStyle = r.Dword();
        int ix = r.Short(), iy = r.Short(), icx = r.Short(), icy = r.Short();
        uint32_t id = r.Dword();
        std::string itemClass = r.NameOrOrdinal();
        std::string title = r.NameOrOrdinal();
        uint16_t extra = r.Word();
        r.Need(extra);
        r.p += extra;
        Say("item\t%u\t%s\t\"%s\"\tstyle=0x%08X\texstyle=0x%X\thelp=%u\t%d,%d\t%dx%d\textra=%u\n",
            id, itemClass.c_str(), title.c_str(), itemStyle, itemExStyle, itemHelp, ix, iy, icx,
            icy, extra);
    }
    FreeLibrary(module);
}

// --- database files -------------------------------------------------------

uint32_t GetU32(const std::vector<unsigned char>& bytes, uint32_t offset)
{
    uint32_t v = 0;
    if (offset <= bytes.size() && bytes.size() - offset >= 4)
        memcpy(&v, &bytes[offset], 4);
    return v;
}

void PutU32(std::vector<unsigned char>& bytes, uint32_t offset, uint32_t value)
{
    memcpy(&bytes[offset], &value, 4);
}

std::string FieldText(const std::vector<unsigned char>& bytes, uint32_t offset)
{
    std::string text;
    for (uint32_t i = 0; i < 64 && offset + i < bytes.size() && bytes[offset + i]; ++i)
        text += static_cast<char>(bytes[offset + i]);
    return text;
}

std::vector<unsigned char> ReadFileBytes(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        Fail("cannot read %s", path);
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(file);
    return bytes;
}

void WriteFileBytes(const char* path, const std::vector<unsigned char>& bytes)
{
    FILE* file = fopen(path, "wb");
    if (!file || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        Fail("cannot write %s", path);
    fclose(file);
}

std::string MadeName(const char* stem, unsigned k)
{
    return std::string(stem) + " " + std::to_string(k);
}

// A database of n records in the program's own layout, named "Plant k" and
// "Planta k", as a run of n adds would leave it.
void CmdMakeDb(const char* path, unsigned n)
{
    std::vector<unsigned char> bytes(kMapSize, 0);
    PutU32(bytes, 0, kMagic);
    PutU32(bytes, 4, kHeaderSize);
    PutU32(bytes, 8, n ? kHeaderSize : 0);
    const char id[] = "made by the test driver";
    memcpy(&bytes[12], id, sizeof id);
    for (unsigned k = 0; k <= n && n; ++k) {
        uint32_t node = kHeaderSize + kStride * k;
        PutU32(bytes, node, 1);
        PutU32(bytes, node + 4, k < n ? kStride : 0);
        if (k) {
            std::string common = MadeName("Plant", k), scientific = MadeName("Planta", k);
            memcpy(&bytes[node + 8], common.c_str(), common.size() + 1);
            memcpy(&bytes[node + 72], scientific.c_str(), scientific.size() + 1);
        }
    }
    WriteFileBytes(path, bytes);
}

// The file as the tests see it: size, header, every node of the chain
// with its offset, and how many bytes outside the header and the written
// parts of the nodes are not zero.
void CmdDumpDb(const char* path)
{
    std::vector<unsigned char> bytes = ReadFileBytes(path);
    Say("size\t%u\n", static_cast<unsigned>(bytes.size()));
    Say("header\t0x%08X\t%u\t%u\n", GetU32(bytes, 0), GetU32(bytes, 4), GetU32(bytes, 8));
    // The wording is the program's own; what is checked is its form: some
    // text, its NUL inside the field, and zeros after it.
    uint32_t nul = 12;
    while (nul < kHeaderSize && nul < bytes.size() && bytes[nul])
        ++nul;
    bool zerosAfter = true;
    for (uint32_t i = nul; i < kHeaderSize && i < bytes.size(); ++i)
        zerosAfter = zerosAfter && !bytes[i];
    Say("idtext\t%s\n", nul > 12 && nul < kHeaderSize && zerosAfter ? "ok" : "bad");
    std::vector<bool> known(bytes.size(), false);
    for (uint32_t i = 0; i < kHeaderSize && i < bytes.size(); ++i)
        known[i] = true;
    uint32_t node = GetU32(bytes, 8);
    for (unsigned count = 0; node && count < 100; ++count) {
        if (node > bytes.size() || bytes.size() - node < kNodeUsed) {
            Say("outside\t%u\n", node);
            break;
        }
        for (uint32_t i = 0; i < kNodeUsed; ++i)
            known[node + i] = true;
        uint32_t link = GetU32(bytes, node + 4);
        Say("node\t%u\t%u\t%u\t%s\t%s\n", node, GetU32(bytes, node), link,
            FieldText(bytes, node + 8).c_str(), FieldText(bytes, node + 72).c_str());
        if (!link)
            break;
        node += link;
    }
    unsigned stray = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        stray += !known[i] && bytes[i];
    Say("stray\t%u\n", stray);
}

void CmdPoke(const char* path, uint32_t offset, uint32_t value)
{
    std::vector<unsigned char> bytes = ReadFileBytes(path);
    if (offset > bytes.size() || bytes.size() - offset < 4)
        bytes.resize(offset + 4, 0);
    PutU32(bytes, offset, value);
    WriteFileBytes(path, bytes);
}

// --- kill after every add -------------------------------------------------

struct Started {
    HANDLE process;
    DWORD pid;
};

Started Start(const char* exe)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    std::string commandLine = std::string("\"") + exe + "\"";
    if (!CreateProcessA(exe, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        Fail("cannot start %s (%lu)", exe, GetLastError());
    CloseHandle(info.hThread);
    return {info.hProcess, info.dwProcessId};
}

void Stop(Started& started)
{
    TerminateProcess(started.process, 9);
    WaitForSingleObject(started.process, gTimeout);
    CloseHandle(started.process);
    started.process = nullptr;
}

// Starts the program, adds one record, kills it as soon as the row shows
// and starts it again, until the store is full. After every start the
// list must show every record whose row was shown before, newest first,
// and the file must hold them in order.
void CmdKillCycle(const char* exe, unsigned cycles)
{
    std::vector<Row> shown; // oldest first
    for (unsigned cycle = 1; cycle <= cycles + 1; ++cycle) {
        Started started = Start(exe);
        try {
            DWORD savedPid = gPid;
            gPid = started.pid;
            HWND dialog = WaitDialog();
            std::vector<Row> rows = ReadRows(dialog);
            if (rows.size() != shown.size())
                Fail("start %u: %u rows, %u were shown", cycle, static_cast<unsigned>(rows.size()),
                     static_cast<unsigned>(shown.size()));
            for (size_t i = 0; i < rows.size(); ++i) {
                const Row& want = shown[shown.size() - 1 - i];
                if (rows[i].common != want.common || rows[i].scientific != want.scientific)
                    Fail("start %u: row %u is \"%s\"/\"%s\", not \"%s\"/\"%s\"", cycle,
                         static_cast<unsigned>(i), rows[i].common.c_str(),
                         rows[i].scientific.c_str(), want.common.c_str(), want.scientific.c_str());
            }
            if (cycle > cycles) {
                gPid = savedPid;
                Stop(started);
                break;
            }
            HWND list = Control(dialog, kIdList);
            Row row{MadeName("Killed", cycle), MadeName("Interrupta", cycle)};
            Send(Control(dialog, kIdCommon), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(row.common.c_str()));
            Send(Control(dialog, kIdScientific), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(row.scientific.c_str()));
            PostClick(dialog);
            DWORD start = Now();
            for (;;) {
                if (RowCount(list) != static_cast<int>(shown.size())) {
                    shown.push_back(row);
                    break;
                }
                if (!Look().boxes.empty()) {
                    ReportBox(Look().boxes[0]);
                    Fail("start %u: a message box instead of a row", cycle);
                }
                if (TimedOut(start))
                    Fail("start %u: no row within %lu ms", cycle, gTimeout);
                Sleep(2);
            }
            gPid = savedPid;
        } catch (...) {
            Stop(started);
            throw;
        }
        Stop(started);

        std::vector<unsigned char> bytes = ReadFileBytes("Data.txt");
        uint32_t node = GetU32(bytes, 8);
        for (size_t i = 0; i < shown.size(); ++i) {
            uint32_t link = node ? GetU32(bytes, node + 4) : 0;
            if (!link)
                Fail("kill %u: the file holds %u records, %u rows were shown", cycle,
                     static_cast<unsigned>(i), static_cast<unsigned>(shown.size()));
            node += link;
            if (node > kMapSize - kNodeUsed || FieldText(bytes, node + 8) != shown[i].common ||
                FieldText(bytes, node + 72) != shown[i].scientific)
                Fail("kill %u: record %u in the file is not \"%s\"", cycle,
                     static_cast<unsigned>(i + 1), shown[i].common.c_str());
        }
        if (node && GetU32(bytes, node + 4))
            Fail("kill %u: the file holds more records than rows were shown", cycle);
    }
    Say("cycles\t%u\trecords\t%u\n", cycles, static_cast<unsigned>(shown.size()));
}

// --- command line ---------------------------------------------------------

unsigned long Number(const char* text)
{
    char* end = nullptr;
    unsigned long value = strtoul(text, &end, 0);
    if (!*text || *end)
        Fail("not a number: %s", text);
    return value;
}

void Need(const std::vector<std::string>& args, size_t n)
{
    if (args.size() != n + 1)
        Fail("%s takes %u arguments", args[0].c_str(), static_cast<unsigned>(n));
}

void Run(const std::vector<std::string>& a)
{
    const std::string& c = a[0];
    if (c == "dialog") {
        Need(a, 0);
        WaitDialog();
        Say("dialog\n");
    } else if (c == "pid") {
        Need(a, 0);
        CmdPid();
    } else if (c == "rows") {
        Need(a, 0);
        CmdRows();
    } else if (c == "columns") {
        Need(a, 0);
        CmdColumns();
    } else if (c == "look") {
        Need(a, 0);
        CmdLook();
    } else if (c == "layout") {
        Need(a, 0);
        CmdLayout();
    } else if (c == "closebutton") {
        Need(a, 0);
        CmdCloseButton();
    } else if (c == "draw-active") {
        Need(a, 0);
        CmdDrawActive();
    } else if (c == "resize") {
        Need(a, 2);
        CmdResize(static_cast<int>(Number(a[1].c_str())), static_cast<int>(Number(a[2].c_str())));
    } else if (c == "set") {
        Need(a, 2);
        CmdSet(static_cast<int>(Number(a[1].c_str())), a[2].c_str());
    } else if (c == "get") {
        Need(a, 1);
        CmdGet(static_cast<int>(Number(a[1].c_str())));
    } else if (c == "limit") {
        Need(a, 1);
        CmdLimit(static_cast<int>(Number(a[1].c_str())));
    } else if (c == "add") {
        Need(a, 2);
        CmdAdd(a[1].c_str(), a[2].c_str());
    } else if (c == "click") {
        Need(a, 0);
        CmdClick();
    } else if (c == "box") {
        Need(a, 0);
        CmdBox();
    } else if (c == "box-before-dialog") {
        Need(a, 0);
        CmdBoxBeforeDialog();
    } else if (c == "dismiss") {
        Need(a, 0);
        CmdDismiss();
    } else if (c == "nobox") {
        Need(a, 0);
        CmdNoBox();
    } else if (c == "close") {
        Need(a, 0);
        CmdClose();
    } else if (c == "alive") {
        Need(a, 0);
        CmdAlive();
    } else if (c == "kill") {
        Need(a, 0);
        CmdKill();
    } else if (c == "fault") {
        Need(a, 1);
        CmdFault(Number(a[1].c_str()));
    } else if (c == "template") {
        Need(a, 1);
        CmdTemplate(a[1].c_str());
    } else if (c == "makedb") {
        Need(a, 2);
        CmdMakeDb(a[1].c_str(), static_cast<unsigned>(Number(a[2].c_str())));
    } else if (c == "dumpdb") {
        Need(a, 1);
        CmdDumpDb(a[1].c_str());
    } else if (c == "poke") {
        Need(a, 3);
        CmdPoke(a[1].c_str(), Number(a[2].c_str()), Number(a[3].c_str()));
    } else if (c == "killcycle") {
        Need(a, 2);
        CmdKillCycle(a[1].c_str(), static_cast<unsigned>(Number(a[2].c_str())));
    } else {
        Fail("unknown command %s", c.c_str());
    }
}

} // namespace

void FinishOut()
{
    fflush(gOut);
    if (gOut == stdout)
        return;
    fclose(gOut);
    MoveFileExA((gOutPath + ".part").c_str(), gOutPath.c_str(), MOVEFILE_REPLACE_EXISTING);
}

int main(int argc, char** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    int i = 1;
    try {
        for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
            std::string option = argv[i];
            if (option == "--timeout")
                gTimeout = Number(argv[i + 1]);
            else if (option == "--pid")
                gPid = Number(argv[i + 1]);
            else if (option == "--with-box")
                gWithBox = Number(argv[i + 1]) != 0;
            else if (option == "--not-pid")
                gNotPid = Number(argv[i + 1]);
            else if (option == "--out") {
                gOutPath = argv[i + 1];
                gOut = fopen((gOutPath + ".part").c_str(), "wb");
                if (!gOut) {
                    gOut = stdout;
                    Fail("cannot write %s", argv[i + 1]);
                }
            } else
                Fail("unknown option %s", option.c_str());
        }
        std::vector<std::string> command;
        for (; i <= argc; ++i) {
            if (i == argc || std::string(argv[i]) == "::") {
                if (command.empty())
                    Fail("empty command");
                Run(command);
                command.clear();
            } else {
                command.push_back(argv[i]);
            }
        }
    } catch (const Failure& failure) {
        fprintf(stderr, "e2e-driver: %s\n", failure.what.c_str());
        if (gOut != stdout)
            fprintf(gOut, "error\t%s\n", failure.what.c_str());
        FinishOut();
        return 1;
    }
    FinishOut();
    return 0;
}
