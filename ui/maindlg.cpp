#include <windows.h>

#include "session.h"
#include "maindlg.h"
#include "messages.h"
#include "plantlist.h"
#include "resource.h"

// Gap between the list and the controls below it, and around the edges.
static const int LAYOUT_GAP = 6;
static const int LAYOUT_MARGIN = 3;
// Room a push button needs around its caption, so that the focus rectangle
// stays clear of the letters: frame, gap and dots take 4 pixels a side, and
// 2 more keep the dots off the first and last letter, the caps and the feet.
static const int BUTTON_PAD_X = 12;
static const int BUTTON_PAD_Y = 8;

// The controls that sit below the list, in template order.
static const int LOWER_CONTROLS[] = {IDC_ADDRECORD, IDC_COMMONNAME, IDC_SCIENTIFICNAME};

// A child's window rectangle in its parent's client coordinates.
static RECT GetChildRect(HWND hDlg, HWND hChild)
{
    RECT rect;
    GetWindowRect(hChild, &rect);
    MapWindowPoints(NULL, hDlg, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

static void CentreOnWorkArea(HWND hDlg)
{
    RECT work;
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
        SetRect(&work, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    RECT window;
    GetWindowRect(hDlg, &window);
    int x = work.left + ((work.right - work.left) - (window.right - window.left)) / 2;
    int y = work.top + ((work.bottom - work.top) - (window.bottom - window.top)) / 2;
    // A dialog larger than the screen keeps its caption reachable.
    if (x < work.left)
        x = work.left;
    if (y < work.top)
        y = work.top;
    SetWindowPos(hDlg, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Makes each control below the list large enough for the dialog's font as
// the system really gave it: the button holds its caption with room for
// the focus rectangle, and each box shows a whole line. A control that
// grows pushes the ones below it down, keeping the gaps between them;
// where the template's sizes suffice nothing moves.
static void FitControlsToFont(HWND hDlg)
{
    const HWND hButton = GetDlgItem(hDlg, IDC_ADDRECORD);
    const HDC hdc = GetDC(hDlg);
    const HGDIOBJ hOldFont =
        SelectObject(hdc, reinterpret_cast<HGDIOBJ>(SendMessageA(hDlg, WM_GETFONT, 0, 0)));
    TEXTMETRICA metrics;
    GetTextMetricsA(hdc, &metrics);
    char caption[64];
    const int captionLength = GetWindowTextA(hButton, caption, sizeof caption);
    SIZE captionSize = {0, 0};
    GetTextExtentPoint32A(hdc, caption, captionLength, &captionSize);
    SelectObject(hdc, hOldFont);
    ReleaseDC(hDlg, hdc);

    const int lineHeight = metrics.tmHeight;
    // How far the controls above this one have grown.
    int shift = 0;
    for (int id : LOWER_CONTROLS) {
        const HWND hControl = GetDlgItem(hDlg, id);
        const RECT rect = GetChildRect(hDlg, hControl);
        int width = rect.right - rect.left;
        int height = rect.bottom - rect.top;
        if (hControl == hButton) {
            if (width < captionSize.cx + BUTTON_PAD_X)
                width = captionSize.cx + BUTTON_PAD_X;
            if (height < lineHeight + BUTTON_PAD_Y)
                height = lineHeight + BUTTON_PAD_Y;
        } else {
            RECT client;
            GetClientRect(hControl, &client);
            if (client.bottom < lineHeight)
                height += lineHeight - client.bottom;
        }
        if (shift != 0 || width != rect.right - rect.left || height != rect.bottom - rect.top)
            SetWindowPos(hControl, NULL, rect.left, rect.top + shift, width, height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        shift += height - (rect.bottom - rect.top);
    }
}

// The template is laid out in dialog units, which follow the dialog font,
// while the list is placed in pixels. Where "Papyrus" is missing the
// substitute is smaller and the button and edit boxes land under the list:
// move all three down together, keeping their arrangement.
static void MoveControlsBelowList(HWND hDlg)
{
    const RECT list = GetChildRect(hDlg, hPlantList);
    const RECT button = GetChildRect(hDlg, GetDlgItem(hDlg, IDC_ADDRECORD));
    const int offset = list.bottom + LAYOUT_GAP - button.top;
    if (offset <= 0)
        return;
    for (int id : LOWER_CONTROLS) {
        const HWND hControl = GetDlgItem(hDlg, id);
        const RECT rect = GetChildRect(hDlg, hControl);
        SetWindowPos(hControl, NULL, rect.left, rect.top + offset, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Grows the dialog, if it has to, until its client area holds the list and
// the controls with a margin, and centres it again as the template asks.
static void FitDialogToControls(HWND hDlg)
{
    RECT needed = GetChildRect(hDlg, hPlantList);
    for (int id : LOWER_CONTROLS) {
        const RECT rect = GetChildRect(hDlg, GetDlgItem(hDlg, id));
        UnionRect(&needed, &needed, &rect);
    }
    RECT client;
    GetClientRect(hDlg, &client);
    int growX = needed.right + LAYOUT_MARGIN - client.right;
    int growY = needed.bottom + LAYOUT_MARGIN - client.bottom;
    if (growX <= 0 && growY <= 0)
        return;
    if (growX < 0)
        growX = 0;
    if (growY < 0)
        growY = 0;
    RECT window;
    GetWindowRect(hDlg, &window);
    SetWindowPos(hDlg, NULL, 0, 0, window.right - window.left + growX,
                 window.bottom - window.top + growY, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CentreOnWorkArea(hDlg);
}

static void LoadPlantRow(const char* commonName, const char* scientificName, void* context)
{
    (void)context;
    InsertPlantRow(commonName, scientificName);
}

static INT_PTR OnInitDialog(HWND hDlg)
{
    const HINSTANCE hModule = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hDlg, GWLP_HINSTANCE));
    const HICON hIcon = LoadIconA(hModule, MAKEINTRESOURCEA(IDI_APP));
    SendMessageA(hDlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(hIcon));

    CreatePlantList(hDlg);
    FitControlsToFont(hDlg);
    MoveControlsBelowList(hDlg);
    FitDialogToControls(hDlg);

    // One character fewer than a name field, which keeps its NUL: what the
    // boxes hold is what the file can keep.
    SendDlgItemMessageA(hDlg, IDC_COMMONNAME, EM_SETLIMITTEXT, DB_NAME_SIZE - 1, 0);
    SendDlgItemMessageA(hDlg, IDC_SCIENTIFICNAME, EM_SETLIMITTEXT, DB_NAME_SIZE - 1, 0);

    // Repainting after every loaded row makes a large load slow.
    SendMessageA(hPlantList, WM_SETREDRAW, FALSE, 0);
    const DbStatus status = OpenDatabase(LoadPlantRow, NULL);
    SendMessageA(hPlantList, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hPlantList, NULL, TRUE);
    // Before the dialog is shown, as the box is owned by it.
    ShowDbStatus(hDlg, status);

    // TRUE: the system puts the focus on the first tab stop, the button.
    return TRUE;
}

static INT_PTR OnAddRecord(HWND hDlg)
{
    char commonName[DB_NAME_SIZE] = {};
    char scientificName[DB_NAME_SIZE] = {};
    // Reading no more than a field holds cuts text that came in by other
    // means than typing the same way for the list and for the file.
    SendDlgItemMessageA(hDlg, IDC_COMMONNAME, WM_GETTEXT, sizeof commonName,
                        reinterpret_cast<LPARAM>(commonName));
    SendDlgItemMessageA(hDlg, IDC_SCIENTIFICNAME, WM_GETTEXT, sizeof scientificName,
                        reinterpret_cast<LPARAM>(scientificName));

    // Store first: the list never shows a record that is not in the file.
    const DbStatus status = AppendRecord(commonName, scientificName);
    if (status == DB_OK)
        InsertPlantRow(commonName, scientificName);
    else
        ShowDbStatus(hDlg, status);
    return TRUE;
}

static INT_PTR OnClose(HWND hDlg)
{
    CloseDatabase();
    EndDialog(hDlg, 0);
    return TRUE;
}

INT_PTR CALLBACK MainDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (uMsg == WM_INITDIALOG)
        return OnInitDialog(hDlg);
    if (uMsg == WM_COMMAND) {
        if (LOWORD(wParam) == IDC_ADDRECORD)
            return OnAddRecord(hDlg);
        // Everything else, Esc's IDCANCEL included, is ignored: the dialog
        // closes only through WM_CLOSE.
        return TRUE;
    }
    if (uMsg == WM_CLOSE)
        return OnClose(hDlg);
    return FALSE;
}
