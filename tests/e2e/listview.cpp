// The list, and the boxes' cue banners, read from another process. Control
// messages that carry pointers are not carried between processes, so their
// structures and text buffers are placed in the program's own memory.

#include <windows.h>
#include <commctrl.h>

#include "driver.h"

namespace driver {

namespace {

// Memory in the program's process, freed with the object.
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
        if (!base) {
            CloseHandle(process);
            Fail("cannot allocate in the program's process (%lu)", GetLastError());
        }
    }
    ~Remote()
    {
        VirtualFreeEx(process, base, 0, MEM_RELEASE);
        CloseHandle(process);
    }
    Remote(const Remote&) = delete;
    Remote& operator=(const Remote&) = delete;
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

// The structure goes first, its text after it.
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

} // namespace

int RowCount(HWND list)
{
    return static_cast<int>(Send(list, LVM_GETITEMCOUNT, 0, 0));
}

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

void CmdRows(const Args&)
{
    std::vector<Row> rows = ReadRows(WaitDialog());
    Say("rows\t%u\n", static_cast<unsigned>(rows.size()));
    for (const Row& row : rows)
        Say("row\t%s\t%s\n", row.common.c_str(), row.scientific.c_str());
}

void CmdColumns(const Args&)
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

// The list's class, colours, styles and place in the dialog.
void CmdLook(const Args&)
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
    RECT rect = ChildRect(dialog, list);
    Say("rect\t%ld,%ld\t%ldx%ld\n", rect.left, rect.top, rect.right - rect.left,
        rect.bottom - rect.top);
}

// Which row is at the top of the list, how many rows a page shows, and how
// many there are: whether a row is in view.
void CmdTop(const Args&)
{
    HWND list = Control(WaitDialog(), kIdList);
    Say("top\t%ld\tperpage\t%ld\trows\t%d\n", static_cast<long>(Send(list, LVM_GETTOPINDEX, 0, 0)),
        static_cast<long>(Send(list, LVM_GETCOUNTPERPAGE, 0, 0)), RowCount(list));
}

// The grey hint a box shows while it is empty, in UTF-8.
void CmdCue(const Args& args)
{
    int id = static_cast<int>(Number(args[1]));
    HWND box = Control(WaitDialog(), id);
    Remote remote(box);
    const WCHAR empty = 0;
    remote.Write(0, &empty, sizeof empty);
    if (!Send(box, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(remote.base), 256))
        Fail("box %d has no cue banner", id);
    WCHAR wide[257] = L"";
    remote.Read(0, wide, 256 * sizeof(WCHAR));
    char text[1024] = "";
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    Say("cue\t%d\t%s\n", id, text);
}

// The list's focused row and how many rows are selected: where the keys
// go when the list has the focus.
void CmdListFocus(const Args&)
{
    HWND list = Control(WaitDialog(), kIdList);
    Say("listfocus\t%ld\tselected\t%ld\n",
        static_cast<long>(Send(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)),
        static_cast<long>(Send(list, LVM_GETSELECTEDCOUNT, 0, 0)));
}

// The height of row 0, which follows the list's font.
void CmdRowHeight(const Args&)
{
    HWND list = Control(WaitDialog(), kIdList);
    Remote remote(list);
    RECT rect = {};
    rect.left = LVIR_BOUNDS;
    remote.Write(0, &rect, sizeof rect);
    if (!Send(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(remote.base)))
        Fail("the list has no row 0");
    remote.Read(0, &rect, sizeof rect);
    Say("rowheight\t%ld\n", rect.bottom - rect.top);
}

// Tells the dialog, as Windows does when it moves to a monitor of another
// DPI, that its DPI is now DPI (from OLD_DPI), suggesting a window whose
// client area is scaled by DPI / OLD_DPI about its top left corner; Wine
// draws the frame the same at any DPI, so the frame keeps its size. The
// rectangle is placed in the program's memory, since the message carries
// a pointer to it.
void CmdDpiChanged(const Args& args)
{
    int dpi = static_cast<int>(Number(args[1]));
    int oldDpi = static_cast<int>(Number(args[2]));
    HWND dialog = WaitDialog();
    RECT window;
    GetWindowRect(dialog, &window);
    RECT client;
    GetClientRect(dialog, &client);
    RECT suggested = {window.left, window.top,
                      window.right + MulDiv(client.right, dpi, oldDpi) - client.right,
                      window.bottom + MulDiv(client.bottom, dpi, oldDpi) - client.bottom};
    Remote remote(dialog);
    remote.Write(0, &suggested, sizeof suggested);
    Send(dialog, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote.base));
    Say("dpichanged\t%d\n", dpi);
}

} // namespace driver
