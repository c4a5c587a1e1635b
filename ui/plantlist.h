// The plant list: a report-style list view across the top of the main
// dialog, newest record first.
#pragma once

#include <windows.h>

extern HWND hPlantList;
extern HFONT hListFont;

// Creates the list as a child of `hDlg`, in pixels of its client area.
void CreatePlantList(HWND hDlg);

// Puts one row at the top. The control keeps its own copies of the texts.
// Matches RecordSink, so the store can fill the list directly.
void InsertPlantRow(const char* commonName, const char* scientificName);
