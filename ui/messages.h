// The user's messages: the texts of what the store reports, shown in boxes
// that belong to the dialog.
#pragma once

#include <windows.h>

#include "database.h"

// The program's own words for each status but DB_OK.
constexpr const char TEXT_DB_CORRUPT[] = "The Database is Corrupt";
constexpr const char TEXT_DB_FULL[] = "The Database is Full";
constexpr const char TEXT_DB_NOT_OPENED[] = "The Database could not be opened";

// Null for DB_OK, which says nothing.
const char* DbStatusText(DbStatus status);

// Shows the text of `status`, if it has one, in a modal box owned by
// `hOwner`: the owner is disabled until the box is dismissed, so boxes
// cannot stack and the window cannot be closed behind one.
void ShowDbStatus(HWND hOwner, DbStatus status);
