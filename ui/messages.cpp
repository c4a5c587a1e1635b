// The texts of the user's messages, each saying what happened and what to
// do, and the boxes that show them.
#include <windows.h>

#include "messages.h"
#include "resource.h"

// The text the store's own description of a damaged file has kept.
static const char TEXT_DB_CORRUPT[] = "The Database is Corrupt";
static const char TEXT_DB_FULL[] =
    "The Database is Full: Data.txt has no room for another record (a file that Kestova "
    "lays out holds 60). To make room, close Kestova, run \"plantdb compact Data.txt "
    "Compact.txt\" in this folder, keep Data.txt elsewhere and rename Compact.txt to Data.txt.";
static const char TEXT_DB_IN_USE[] =
    "The Database is in use by another program, for example another Kestova. "
    "Close that program, then start Kestova again.";
static const char TEXT_DB_READ_ONLY[] =
    "The Database can be read but not changed: Data.txt or its folder is read-only. "
    "To add records, close Kestova, copy Data.txt to a folder you can write to, "
    "and start Kestova there.";
static const char TEXT_DB_NO_ROOM[] =
    "There is no room on the disk for the Database, which needs 1,000,000 bytes. "
    "Free that much space on the disk that holds this folder, or start Kestova in a "
    "folder on another disk.";
static const char TEXT_DB_NOT_OPENED[] =
    "The Database could not be opened: Data.txt in this folder is not a file that Kestova "
    "can open or create. If a folder or another item has that name, move it away, then "
    "start Kestova again.";

static const char TEXT_COMMON_UNSTORABLE[] =
    "The common name has a character that the Database cannot store. "
    "Nothing was added. Replace that character and add the record again.";
static const char TEXT_SCIENTIFIC_UNSTORABLE[] =
    "The scientific name has a character that the Database cannot store. "
    "Nothing was added. Replace that character and add the record again.";

// Null for DB_OK, which says nothing.
static const char* DbStatusText(DbStatus status)
{
    switch (status) {
    case DB_OK:
        break;
    case DB_FULL:
        return TEXT_DB_FULL;
    case DB_CORRUPT:
        return TEXT_DB_CORRUPT;
    case DB_IN_USE:
        return TEXT_DB_IN_USE;
    case DB_READ_ONLY:
        return TEXT_DB_READ_ONLY;
    case DB_NO_ROOM:
        return TEXT_DB_NO_ROOM;
    case DB_NOT_OPENED:
        return TEXT_DB_NOT_OPENED;
    }
    return NULL;
}

// No caption: the system's default one shows.
static void ShowMessage(HWND hOwner, const char* text)
{
    MessageBoxA(hOwner, text, NULL, MB_OK);
}

void ShowDbStatus(HWND hOwner, DbStatus status)
{
    const char* text = DbStatusText(status);
    if (text)
        ShowMessage(hOwner, text);
}

void ShowUnstorableName(HWND hOwner, int boxId)
{
    ShowMessage(hOwner,
                boxId == IDC_COMMONNAME ? TEXT_COMMON_UNSTORABLE : TEXT_SCIENTIFIC_UNSTORABLE);
}
