// The plant list: the list control made at run time, its rows newest
// first, and the tips for names too long for their column.
#include <windows.h>
#include <commctrl.h>

// The ListView_* macros send the ANSI messages here: the program is built
// without UNICODE, so LVCOLUMN and LVITEM are the A structures and
// SendMessage is SendMessageA.

#include "database.h"
#include "dpi.h"
#include "plantlist.h"
#include "resource.h"

HWND hPlantList = NULL;
// The list's own font, made with the list for its DPI and kept while the
// list is drawn at that DPI.
static HFONT hListFont = NULL;
// The DPI the list's sizes are made for.
static int listDpi = BASE_DPI;

static const COLORREF LIST_TEXT_COLOR = 0x00FFFF00; // cyan
static const COLORREF LIST_BACK_COLOR = 0x0000A000; // green
// The list's place, size, font and columns at 96 dpi.
static const int LIST_X = 3;
static const int LIST_Y = 3;
static const int LIST_WIDTH = 700;
static const int LIST_HEIGHT = 210;
static const int LIST_FONT_HEIGHT = 20;
static const int LIST_COLUMN_WIDTH = 200;

static void InsertPlantColumn(int index, const char* title)
{
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_CENTER;
    column.cx = ScaleToDpi(LIST_COLUMN_WIDTH, listDpi);
    column.pszText = const_cast<char*>(title);
    ListView_InsertColumn(hPlantList, index, &column);
}

static void SetPlantFont(int dpi)
{
    const HFONT hOldFont = hListFont;
    hListFont = CreateFontA(ScaleToDpi(LIST_FONT_HEIGHT, dpi), 0, 0, 0, 600, FALSE, FALSE, FALSE,
                            DEFAULT_CHARSET, 0, 0, 0, 0, "Papyrus");
    SendMessageA(hPlantList, WM_SETFONT, reinterpret_cast<WPARAM>(hListFont), TRUE);
    // The list draws with the new font from here on, so the old DPI's can go.
    if (hOldFont)
        DeleteObject(hOldFont);
}

void CreatePlantList(HWND hDlg)
{
    // The module that made the dialog, not the entry point's global: the
    // list needs nothing from the layers above it.
    const HINSTANCE hModule = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hDlg, GWLP_HINSTANCE));
    listDpi = GetWindowDpi(hDlg);
    // No sort style: a row stays where it was inserted, so row 0 is always
    // the newest. Made after the template's controls, the list comes after
    // the lower box in the tab order.
    hPlantList = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, NULL,
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT,
                                 ScaleToDpi(LIST_X, listDpi), ScaleToDpi(LIST_Y, listDpi),
                                 ScaleToDpi(LIST_WIDTH, listDpi), ScaleToDpi(LIST_HEIGHT, listDpi),
                                 hDlg, reinterpret_cast<HMENU>(IDC_PLANTLIST), hModule, NULL);

    // Label tips unfold a cut name where it stands; info tips show the whole
    // row where the control gives no label tip for a column.
    ListView_SetExtendedListViewStyle(hPlantList, LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP |
                                                      LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP |
                                                      LVS_EX_INFOTIP);

    SetPlantFont(listDpi);

    ListView_SetTextColor(hPlantList, LIST_TEXT_COLOR);
    ListView_SetBkColor(hPlantList, LIST_BACK_COLOR);
    ListView_SetTextBkColor(hPlantList, LIST_BACK_COLOR);

    InsertPlantColumn(0, "Common Name");
    InsertPlantColumn(1, "Scientific Name");
}

void ScalePlantList(int dpi)
{
    listDpi = dpi;
    SetPlantFont(dpi);
    SetWindowPos(hPlantList, NULL, ScaleToDpi(LIST_X, dpi), ScaleToDpi(LIST_Y, dpi),
                 ScaleToDpi(LIST_WIDTH, dpi), ScaleToDpi(LIST_HEIGHT, dpi),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    FitPlantColumns(false);
}

void FitPlantColumns(bool share)
{
    int first = ScaleToDpi(LIST_COLUMN_WIDTH, listDpi);
    int second = first;
    if (share) {
        // The client area leaves out the frame and a vertical scroll bar,
        // so the names fill what shows and no sideways bar comes.
        RECT client;
        GetClientRect(hPlantList, &client);
        first = client.right / 2;
        second = client.right - first;
    }
    ListView_SetColumnWidth(hPlantList, 0, first);
    ListView_SetColumnWidth(hPlantList, 1, second);
}

void ShowListFocus()
{
    if (ListView_GetSelectedCount(hPlantList) != 0 ||
        ListView_GetNextItem(hPlantList, -1, LVNI_FOCUSED) != -1 || PlantRowCount() == 0)
        return;
    // The row in view at the top takes the focus without being selected:
    // the control draws the focus rectangle around its focused row only.
    ListView_SetItemState(hPlantList, ListView_GetTopIndex(hPlantList), LVIS_FOCUSED, LVIS_FOCUSED);
}

void DrawEmptyListFocus(HDC hdc)
{
    if (PlantRowCount() != 0 || GetFocus() != hPlantList)
        return;
    // No row to put the focus on: the rectangle goes round the rows' room,
    // below the header.
    RECT room;
    GetClientRect(hPlantList, &room);
    const HWND hHeader = ListView_GetHeader(hPlantList);
    RECT header;
    if (hHeader && GetWindowRect(hHeader, &header))
        room.top += header.bottom - header.top;
    InflateRect(&room, -1, -1);
    if (room.bottom > room.top)
        DrawFocusRect(hdc, &room);
}

void InsertPlantRow(const char* commonName, const char* scientificName)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = 0;
    item.iSubItem = 0;
    item.pszText = const_cast<char*>(commonName);
    item.lParam = 0;
    ListView_InsertItem(hPlantList, &item);

    // The list is never sorted, so the new row is row 0 whatever index the
    // insertion reports.
    item.mask = LVIF_TEXT;
    item.iSubItem = 1;
    item.pszText = const_cast<char*>(scientificName);
    ListView_SetItem(hPlantList, &item);
}

int PlantRowCount()
{
    return ListView_GetItemCount(hPlantList);
}

void ClearPlantRows()
{
    ListView_DeleteAllItems(hPlantList);
}

void ShowNewestRow()
{
    ListView_EnsureVisible(hPlantList, 0, FALSE);
}

// True when `text` is wider than column `column` shows.
static bool IsCut(const char* text, int column)
{
    // The control leaves a few pixels of margin on each side of a cell.
    const int CELL_MARGIN = 12;
    return ListView_GetStringWidth(hPlantList, text) + CELL_MARGIN >
           ListView_GetColumnWidth(hPlantList, column);
}

void FillRowTip(NMLVGETINFOTIPA* pTip)
{
    char commonName[DB_NAME_SIZE] = "";
    char scientificName[DB_NAME_SIZE] = "";
    ListView_GetItemText(hPlantList, pTip->iItem, 0, commonName, sizeof commonName);
    ListView_GetItemText(hPlantList, pTip->iItem, 1, scientificName, sizeof scientificName);
    if (pTip->cchTextMax <= 0)
        return;
    // A row whose names show whole needs no tip.
    if (!IsCut(commonName, 0) && !IsCut(scientificName, 1)) {
        pTip->pszText[0] = '\0';
        return;
    }
    char tip[2 * DB_NAME_SIZE + 2];
    wsprintfA(tip, "%s\r\n%s", commonName, scientificName);
    lstrcpynA(pTip->pszText, tip, pTip->cchTextMax);
}
