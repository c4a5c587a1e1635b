// The texts of the user's messages, each saying what happened and what to
// do, and the boxes that show them.
#include <windows.h>

#include "messages.h"
#include "resource.h"

// Fixed words, quoted as they are wherever the program is documented; the
// README's table says what each kind of damage asks of the user.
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
    "can open or create. Move away whatever has that name, or start Kestova from another "
    "folder.";

static const char TEXT_COMMON_UNSTORABLE[] =
    "The common name has a character that the Database cannot store. "
    "Nothing was added. Replace that character and add the record again.";
static const char TEXT_SCIENTIFIC_UNSTORABLE[] =
    "The scientific name has a character that the Database cannot store. "
    "Nothing was added. Replace that character and add the record again.";
static const char TEXT_COMMON_INVISIBLE[] =
    "The common name holds a tab or another character that does not show, as pasted text "
    "can. Nothing was added. Clear the box, type the name and add the record again.";
static const char TEXT_SCIENTIFIC_INVISIBLE[] =
    "The scientific name holds a tab or another character that does not show, as pasted text "
    "can. Nothing was added. Clear the box, type the name and add the record again.";
static const char TEXT_COMMON_TOO_LONG[] =
    "The common name is too long for the Database, which keeps 63 bytes of a name; some of "
    "its characters take two or more. Nothing was added. Shorten the name and add the record "
    "again.";
static const char TEXT_SCIENTIFIC_TOO_LONG[] =
    "The scientific name is too long for the Database, which keeps 63 bytes of a name; some of "
    "its characters take two or more. Nothing was added. Shorten the name and add the record "
    "again.";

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
    case DB_FULL_LAYOUT:
    case DB_NOT_A_DATABASE:
    case DB_NOT_A_DATABASE_KEPT:
    case DB_NOT_SAVED:
        return TEXT_DB_CORRUPT;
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

void ShowRefusedName(HWND hOwner, int boxId, NameRead why)
{
    const bool common = boxId == IDC_COMMONNAME;
    if (why == NAME_UNSTORABLE)
        ShowMessage(hOwner, common ? TEXT_COMMON_UNSTORABLE : TEXT_SCIENTIFIC_UNSTORABLE);
    else if (why == NAME_INVISIBLE)
        ShowMessage(hOwner, common ? TEXT_COMMON_INVISIBLE : TEXT_SCIENTIFIC_INVISIBLE);
    else if (why == NAME_TOO_LONG)
        ShowMessage(hOwner, common ? TEXT_COMMON_TOO_LONG : TEXT_SCIENTIFIC_TOO_LONG);
}
