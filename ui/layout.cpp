// The dialog's layout: the controls below the list fitted to the font the
// dialog got, and the list taking the room of a window that is resized or
// maximised while the controls stay below it.
#include <windows.h>

#include "dpi.h"
#include "layout.h"
#include "plantlist.h"
#include "resource.h"

// The pixel sizes below are for 96 dpi; each is scaled to the DPI the
// dialog is laid out for.
static int layoutDpi = BASE_DPI;
static int Px(int pixels)
{
    return ScaleToDpi(pixels, layoutDpi);
}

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

// The client area that holds the list and the controls below it with a
// margin, and is at least `atLeastWidth` by `atLeastHeight`.
static SIZE ClientSizeFor(HWND hDlg, int atLeastWidth, int atLeastHeight)
{
    RECT needed = GetChildRect(hDlg, hPlantList);
    for (int id : LOWER_CONTROLS) {
        const RECT rect = GetChildRect(hDlg, GetDlgItem(hDlg, id));
        UnionRect(&needed, &needed, &rect);
    }
    SIZE size = {needed.right + Px(LAYOUT_MARGIN), needed.bottom + Px(LAYOUT_MARGIN)};
    if (size.cx < atLeastWidth)
        size.cx = atLeastWidth;
    if (size.cy < atLeastHeight)
        size.cy = atLeastHeight;
    return size;
}

static RECT GetWorkArea()
{
    RECT work;
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
        SetRect(&work, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return work;
}

static void CentreOnWorkArea(HWND hDlg)
{
    const RECT work = GetWorkArea();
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
            if (width < captionSize.cx + Px(BUTTON_PAD_X))
                width = captionSize.cx + Px(BUTTON_PAD_X);
            if (height < lineHeight + Px(BUTTON_PAD_Y))
                height = lineHeight + Px(BUTTON_PAD_Y);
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
    const int offset = list.bottom + Px(LAYOUT_GAP) - button.top;
    if (offset <= 0)
        return;
    for (int id : LOWER_CONTROLS) {
        const HWND hControl = GetDlgItem(hDlg, id);
        const RECT rect = GetChildRect(hDlg, hControl);
        SetWindowPos(hControl, NULL, rect.left, rect.top + offset, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Grows the dialog where its client area is smaller than `needed`, which
// is nowhere smaller than it, and centres it again as the template asks.
static void GrowDialogTo(HWND hDlg, SIZE needed)
{
    RECT client;
    GetClientRect(hDlg, &client);
    const int growX = needed.cx - client.right;
    const int growY = needed.cy - client.bottom;
    if (growX == 0 && growY == 0)
        return;
    RECT window;
    GetWindowRect(hDlg, &window);
    // No larger than the screen's work area, where a high DPI on a small
    // screen would ask for more: the list then gives up what it must.
    const RECT work = GetWorkArea();
    int width = window.right - window.left + growX;
    int height = window.bottom - window.top + growY;
    if (width > work.right - work.left)
        width = work.right - work.left;
    if (height > work.bottom - work.top)
        height = work.bottom - work.top;
    SetWindowPos(hDlg, NULL, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CentreOnWorkArea(hDlg);
}

// The smallest list: one whole column and the header with a few rows
// below it, so that a shrunk window still shows what the list is.
static const int LIST_MIN_WIDTH = 206;
static const int LIST_MIN_HEIGHT = 100;

// The arrangement LayoutForFont left, which every later size is measured
// from. One dialog runs at a time, so one arrangement is kept.
static struct {
    bool known;
    SIZE client;   // the client area's size
    SIZE frame;    // what the window adds around its client area
    RECT list;     // the list, in client coordinates
    RECT lower[3]; // the controls below it, in LOWER_CONTROLS order
    bool sharing;  // the columns share a list wider than the base's
} baseLayout;

// Keeps the arrangement as it stands, with a client area of the given
// size, as the one every later size is measured from.
static void KeepBaseLayout(HWND hDlg, int clientWidth, int clientHeight)
{
    RECT client;
    GetClientRect(hDlg, &client);
    RECT window;
    GetWindowRect(hDlg, &window);
    baseLayout.client.cx = clientWidth;
    baseLayout.client.cy = clientHeight;
    baseLayout.frame.cx = (window.right - window.left) - client.right;
    baseLayout.frame.cy = (window.bottom - window.top) - client.bottom;
    baseLayout.list = GetChildRect(hDlg, hPlantList);
    for (int i = 0; i < 3; ++i)
        baseLayout.lower[i] = GetChildRect(hDlg, GetDlgItem(hDlg, LOWER_CONTROLS[i]));
    baseLayout.sharing = false;
    baseLayout.known = true;
}

void LayoutForFont(HWND hDlg)
{
    layoutDpi = GetWindowDpi(hDlg);
    FitControlsToFont(hDlg);
    MoveControlsBelowList(hDlg);
    RECT client;
    GetClientRect(hDlg, &client);
    // The arrangement is kept for the client area it needs, even where the
    // work area gave the window less; the list is then fitted to what the
    // window got.
    const SIZE needed = ClientSizeFor(hDlg, client.right, client.bottom);
    GrowDialogTo(hDlg, needed);
    KeepBaseLayout(hDlg, needed.cx, needed.cy);
    GetClientRect(hDlg, &client);
    if (client.right < needed.cx || client.bottom < needed.cy)
        LayoutForSize(hDlg, client.right, client.bottom);
}

void LayoutForDpi(HWND hDlg, int dpi, const RECT* pSuggested)
{
    if (!baseLayout.known)
        return;
    const int oldDpi = layoutDpi;
    layoutDpi = dpi;
    // Arranged again from the base arrangement scaled to the new DPI,
    // whether or not the system has moved the template's controls itself,
    // then fitted to the dialog's font as it now is.
    for (int i = 0; i < 3; ++i) {
        const RECT& rect = baseLayout.lower[i];
        SetWindowPos(GetDlgItem(hDlg, LOWER_CONTROLS[i]), NULL, MulDiv(rect.left, dpi, oldDpi),
                     MulDiv(rect.top, dpi, oldDpi), MulDiv(rect.right - rect.left, dpi, oldDpi),
                     MulDiv(rect.bottom - rect.top, dpi, oldDpi), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ScalePlantList(dpi);
    FitControlsToFont(hDlg);
    MoveControlsBelowList(hDlg);
    const SIZE needed = ClientSizeFor(hDlg, MulDiv(baseLayout.client.cx, dpi, oldDpi),
                                      MulDiv(baseLayout.client.cy, dpi, oldDpi));
    KeepBaseLayout(hDlg, needed.cx, needed.cy);
    // The size the system suggests keeps the window's place on the screen
    // the user sees; its WM_SIZE lays the list out for that size.
    SetWindowPos(hDlg, NULL, pSuggested->left, pSuggested->top,
                 pSuggested->right - pSuggested->left, pSuggested->bottom - pSuggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The room the controls below the list take, from the list's bottom to
// the last one's bottom and a margin.
static int RoomBelowList()
{
    int bottom = baseLayout.list.bottom;
    for (const RECT& rect : baseLayout.lower)
        if (bottom < rect.bottom)
            bottom = rect.bottom;
    return bottom - baseLayout.list.bottom + Px(LAYOUT_MARGIN);
}

// One side of the list for a client area's side: it takes whatever the
// client area gained over the arrangement kept; below it, the spare room
// the template leaves goes first, then the list gives up what it must,
// down to its smallest.
static int ListSide(int client, int baseClient, int baseList, int before, int after, int least)
{
    int side = client >= baseClient ? baseList + client - baseClient : client - before - after;
    if (client < baseClient && side > baseList)
        side = baseList;
    return side < least ? least : side;
}

static SIZE ListSizeFor(int clientWidth, int clientHeight)
{
    const RECT& list = baseLayout.list;
    SIZE size;
    size.cx = ListSide(clientWidth, baseLayout.client.cx, list.right - list.left, list.left,
                       Px(LAYOUT_MARGIN), Px(LIST_MIN_WIDTH));
    size.cy = ListSide(clientHeight, baseLayout.client.cy, list.bottom - list.top, list.top,
                       RoomBelowList(), Px(LIST_MIN_HEIGHT));
    return size;
}

void LayoutForSize(HWND hDlg, int clientWidth, int clientHeight)
{
    if (!baseLayout.known)
        return;
    const SIZE list = ListSizeFor(clientWidth, clientHeight);
    SetWindowPos(hPlantList, NULL, 0, 0, list.cx, list.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A wider list gives its width to the names; at the template's width
    // and below it the columns have theirs, and a narrow list scrolls
    // sideways rather than squeezing them. Widths the user dragged are
    // left alone until the list grows past the base's width.
    const bool share = list.cx > baseLayout.list.right - baseLayout.list.left;
    if (share || baseLayout.sharing)
        FitPlantColumns(share);
    baseLayout.sharing = share;
    const int shift = baseLayout.list.top + list.cy - baseLayout.list.bottom;
    for (int i = 0; i < 3; ++i) {
        const RECT& rect = baseLayout.lower[i];
        SetWindowPos(GetDlgItem(hDlg, LOWER_CONTROLS[i]), NULL, rect.left, rect.top + shift, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The controls below moved over what the dialog drew there before.
    InvalidateRect(hDlg, NULL, TRUE);
}

bool GetMinimumWindowSize(POINT* pSize)
{
    if (!baseLayout.known)
        return false;
    // The list at its smallest, and every control below it whole with a
    // margin to spare.
    const RECT& list = baseLayout.list;
    int width = list.left + Px(LIST_MIN_WIDTH) + Px(LAYOUT_MARGIN);
    for (const RECT& rect : baseLayout.lower)
        if (width < rect.right + Px(LAYOUT_MARGIN))
            width = rect.right + Px(LAYOUT_MARGIN);
    const int height = list.top + Px(LIST_MIN_HEIGHT) + RoomBelowList();
    pSize->x = width + baseLayout.frame.cx;
    pSize->y = height + baseLayout.frame.cy;
    return true;
}
