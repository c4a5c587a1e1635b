// The main dialog's procedure: each message it answers goes to a handler
// that ties the list, the boxes and the store together.
#include <windows.h>
#include <commctrl.h>

#include "database.h"
#include "folder_owner.h"
#include "layout.h"
#include "maindlg.h"
#include "messages.h"
#include "names.h"
#include "plantlist.h"
#include "resource.h"
#include "session.h"

// Posted at the end of the initialisation, so that it comes once the
// dialog is on the screen.
static const UINT WM_DIALOG_SHOWN = WM_APP;

static void LoadPlantRow(const char* commonName, const char* scientificName, void* context)
{
    (void)context;
    InsertPlantRow(commonName, scientificName);
}

// Grey hints in the empty boxes, shown while a box has the focus too: the
// focus starts in the upper box. Systems without cue banners ignore it.
static void SetCueBanner(HWND hDlg, int boxId, const WCHAR* hint)
{
    SendDlgItemMessageA(hDlg, boxId, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(hint));
}

// Fills the list from the store. Repainting after every loaded row makes
// a large load slow.
static DbStatus LoadPlantRows(DbStatus (*load)(RecordSink, void*))
{
    SendMessageA(hPlantList, WM_SETREDRAW, FALSE, 0);
    const DbStatus status = load(LoadPlantRow, NULL);
    SendMessageA(hPlantList, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hPlantList, NULL, TRUE);
    return status;
}

// The list again as the view holds it, after an add that may have changed
// more of the file than its own row.
static void ReloadPlantRows(HWND hDlg)
{
    ClearPlantRows();
    ShowDbStatus(hDlg, LoadPlantRows(ReloadRecords));
}

static INT_PTR OnInitDialog(HWND hDlg)
{
    const HINSTANCE hModule = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hDlg, GWLP_HINSTANCE));
    const HICON hIcon = LoadIconA(hModule, MAKEINTRESOURCEA(IDI_APP));
    SendMessageA(hDlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(hIcon));

    CreatePlantList(hDlg);
    LayoutForFont(hDlg);

    // The boxes keep the system's own limit, far beyond a name field's: a
    // paste is taken whole, never cut to what the field holds without a
    // word, and a name too long is refused at the add with its length.
    SetCueBanner(hDlg, IDC_COMMONNAME, L"Common name");
    SetCueBanner(hDlg, IDC_SCIENTIFICNAME, L"Scientific name");

    const DbStatus status = LoadPlantRows(OpenDatabase);
    // Claimed before any message, so that a second copy started while
    // this one's message is up is handed to this one too. A file that is
    // not a database is held without a view, and a second copy finds it
    // in use all the same.
    if (pDbView || status == DB_NOT_A_DATABASE || status == DB_NOT_A_DATABASE_KEPT)
        ClaimFolder(hDlg);
    // Before the dialog is shown, as the box is owned by it. A bad magic's
    // header is rewritten only once the user has dismissed the box: while
    // it is up, the file is as it was.
    ShowDbStatus(hDlg, status);
    // Where the file then cannot take its new header (no room to grow it),
    // the user hears so now, not at the first add.
    ShowDbStatus(hDlg, ResetCorruptHeader());
    // A second Kestova in this folder would show an empty list over the
    // first one's window; the user is handed to the first instead.
    if (status == DB_IN_USE && ShowFolderOwner()) {
        EndDialog(hDlg, 0);
        return FALSE;
    }

    // Typing goes where the user looks first, the common name; the button
    // is only a Tab away, so an empty pair can still be stored on purpose.
    SetFocus(GetDlgItem(hDlg, IDC_COMMONNAME));
    PostMessageA(hDlg, WM_DIALOG_SHOWN, 0, 0);
    // FALSE: the focus is set here, not on the first tab stop.
    return FALSE;
}

// Puts the focus in the box with its text selected, so that what is typed
// next replaces the text instead of joining it.
static void FocusBox(HWND hDlg, int boxId)
{
    const HWND hBox = GetDlgItem(hDlg, boxId);
    SendMessageA(hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hBox), TRUE);
    SendMessageA(hBox, EM_SETSEL, 0, -1);
}

static INT_PTR OnAddRecord(HWND hDlg)
{
    char commonName[DB_NAME_SIZE] = {};
    char scientificName[DB_NAME_SIZE] = {};
    // A name is read whole or refused with its reason: what the list shows
    // and what the file keeps are the same, never a name cut short.
    static const int BOXES[] = {IDC_COMMONNAME, IDC_SCIENTIFICNAME};
    for (int boxId : BOXES) {
        char* name = boxId == IDC_COMMONNAME ? commonName : scientificName;
        int characters = 0;
        const NameRead read = ReadStorableName(hDlg, boxId, name, DB_NAME_SIZE, &characters);
        if (read != NAME_READ) {
            // Nothing is stored and the boxes keep their text, so that the
            // user can mend the one name and add again.
            ShowRefusedName(hDlg, boxId, read, characters);
            FocusBox(hDlg, boxId);
            return TRUE;
        }
    }

    // The next plant can be typed at once, and a stray key lands where it
    // is seen rather than on the button.
    FocusBox(hDlg, IDC_COMMONNAME);
    // Store first: the list never shows a record that is not in the file.
    const bool wasEmpty = PlantRowCount() == 0;
    const DbStatus status = AppendRecord(commonName, scientificName);
    if (status != DB_OK) {
        ShowDbStatus(hDlg, status);
        // Part of the add may have reached the view before the disk
        // failed: the list shows what the view holds.
        if (status == DB_NOT_SAVED)
            ReloadPlantRows(hDlg);
        return TRUE;
    }
    if (wasEmpty) {
        // The first record may have taken up an old chain that lay behind
        // an empty header; the list shows all that the file now holds.
        ReloadPlantRows(hDlg);
    } else {
        InsertPlantRow(commonName, scientificName);
    }
    ShowNewestRow();
    return TRUE;
}

static INT_PTR OnSize(HWND hDlg, WPARAM sizeType, LPARAM clientSize)
{
    if (sizeType != SIZE_MINIMIZED)
        LayoutForSize(hDlg, LOWORD(clientSize), HIWORD(clientSize));
    return TRUE;
}

static INT_PTR OnGetMinMaxInfo(MINMAXINFO* pInfo)
{
    POINT smallest;
    if (!GetMinimumWindowSize(&smallest))
        return FALSE;
    pInfo->ptMinTrackSize = smallest;
    return TRUE;
}

// The list's paint, asked to come back once it is done, for the focus
// rectangle of an empty list.
static INT_PTR OnListCustomDraw(HWND hDlg, const NMLVCUSTOMDRAW* pDraw)
{
    LRESULT result = CDRF_DODEFAULT;
    if (pDraw->nmcd.dwDrawStage == CDDS_PREPAINT)
        result = CDRF_NOTIFYPOSTPAINT;
    else if (pDraw->nmcd.dwDrawStage == CDDS_POSTPAINT)
        DrawEmptyListFocus(pDraw->nmcd.hdc);
    SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, result);
    return TRUE;
}

static INT_PTR OnNotify(HWND hDlg, const NMHDR* pHeader)
{
    if (pHeader->idFrom != IDC_PLANTLIST)
        return FALSE;
    if (pHeader->code == LVN_GETINFOTIPA) {
        FillRowTip(reinterpret_cast<NMLVGETINFOTIPA*>(const_cast<NMHDR*>(pHeader)));
        return TRUE;
    }
    if (pHeader->code == NM_CUSTOMDRAW)
        return OnListCustomDraw(hDlg, reinterpret_cast<const NMLVCUSTOMDRAW*>(pHeader));
    if (pHeader->code == NM_SETFOCUS || pHeader->code == NM_KILLFOCUS) {
        // Where the keys go shows: a row's focus rectangle, or one round an
        // empty list.
        if (pHeader->code == NM_SETFOCUS)
            ShowListFocus();
        if (PlantRowCount() == 0)
            InvalidateRect(hPlantList, NULL, TRUE);
    }
    return FALSE;
}

// The window moved to a monitor of another DPI, or the DPI changed: the
// list and the controls are laid out again for it, at the size the system
// suggests.
static INT_PTR OnDpiChanged(HWND hDlg, WPARAM dpi, const RECT* pSuggested)
{
    LayoutForDpi(hDlg, HIWORD(dpi), pSuggested);
    return TRUE;
}

static INT_PTR OnClose(HWND hDlg)
{
    CloseDatabase();
    EndDialog(hDlg, 0);
    return TRUE;
}

// The caption is drawn again for what the dialog is: the active window
// where it has the keys. A system without a window manager (Wine with
// none) may paint it inactive while the dialog is shown and activated;
// where it is drawn right already this draws the same again.
static INT_PTR OnDialogShown(HWND hDlg)
{
    SendMessageA(hDlg, WM_NCACTIVATE, GetForegroundWindow() == hDlg, 0);
    return TRUE;
}

INT_PTR CALLBACK MainDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG)
        return OnInitDialog(hDlg);
    if (uMsg == WM_COMMAND) {
        if (LOWORD(wParam) == IDC_ADDRECORD && HIWORD(wParam) == BN_CLICKED)
            return OnAddRecord(hDlg);
        // Everything else, Esc's IDCANCEL included, is ignored: the dialog
        // closes only through WM_CLOSE.
        return TRUE;
    }
    if (uMsg == WM_SIZE)
        return OnSize(hDlg, wParam, lParam);
    if (uMsg == WM_GETMINMAXINFO)
        return OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
    if (uMsg == WM_NOTIFY)
        return OnNotify(hDlg, reinterpret_cast<const NMHDR*>(lParam));
    if (uMsg == WM_DPICHANGED)
        return OnDpiChanged(hDlg, wParam, reinterpret_cast<const RECT*>(lParam));
    if (uMsg == WM_CLOSE)
        return OnClose(hDlg);
    if (uMsg == WM_DIALOG_SHOWN)
        return OnDialogShown(hDlg);
    return FALSE;
}
