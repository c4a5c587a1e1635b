// The texts of the user's messages, each saying what happened and what to
// do, and the boxes that show them.
#include <windows.h>

#include "messages.h"
#include "resource.h"

static const char TEXT_DB_CORRUPT[] = "The Database is Corrupt";
static const char TEXT_DB_FULL[] = "The Database is Full";
static const char TEXT_DB_NOT_OPENED[] = "The Database could not be opened";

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
