// The plant list: a report-style list view across the top of the main
// dialog, newest record first.
#pragma once

#include <windows.h>

#include <commctrl.h>

extern HWND hPlantList;

// Creates the list as a child of `hDlg`, in pixels of its client area,
// sized for the DPI that `hDlg` has.
void CreatePlantList(HWND hDlg);

// Gives the list the place, size, font and columns it has at `dpi`.
void ScalePlantList(int dpi);

// The columns share the list's whole width (`share`), or each has the
// width it has at the template's size.
void FitPlantColumns(bool share);

// Where the list has the focus and no row is selected, gives the row in
// view at the top the focus, which the control shows by its rectangle.
void ShowListFocus();

// Draws, on the list's `hdc` after it has painted, the focus rectangle of a
// list that has the focus and no rows.
void DrawEmptyListFocus(HDC hdc);

// Puts one row at the top. The control keeps its own copies of the texts.
// The dialog adapts the store's RecordSink to it for a load.
void InsertPlantRow(const char* commonName, const char* scientificName);

// How many rows the list shows.
int PlantRowCount();

// Empties the list.
void ClearPlantRows();

// Scrolls the list until row 0, the newest, is in view.
void ShowNewestRow();

// Fills the info tip of a row: both names whole where either is cut in its
// column, nothing where both show whole.
void FillRowTip(NMLVGETINFOTIPA* pTip);
