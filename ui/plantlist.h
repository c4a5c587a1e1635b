// The plant list: a report-style list view across the top of the main
// dialog, newest record first.
#pragma once

#include <windows.h>

#include <commctrl.h>

extern HWND hPlantList;

// Creates the list as a child of `hDlg`, in pixels of its client area.
void CreatePlantList(HWND hDlg);

// Puts one row at the top. The control keeps its own copies of the texts.
// Matches RecordSink, so the store can fill the list directly.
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
