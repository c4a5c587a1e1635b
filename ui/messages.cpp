// The texts of the user's messages, each saying what happened and what to
// do, and the boxes that show them.
#include <windows.h>

#include "messages.h"
#include "resource.h"
#include "session.h"

// The first paragraph of every text about a file that cannot be used as it
// is: fixed words, quoted as they are wherever the program is documented.
// The README's table says what each kind of damage asks of the user.
#define CORRUPT_HEAD "The Database is Corrupt\n\n"

// Each text is a pointer to its literal, which the compiler packs with the
// others; an array of its own would be padded to 32 bytes.
static const char* const TEXT_DB_CORRUPT =
    CORRUPT_HEAD "Data.txt is damaged. The records before the damage are shown, and nothing can "
                 "be added to this file. To keep every record that can still be read, close "
                 "Kestova and run \"plantdb salvage Data.txt Saved.txt\" in this folder; then "
                 "keep Data.txt elsewhere and rename Saved.txt to Data.txt.";
static const char* const TEXT_DB_OLD_CHAIN_DAMAGED =
    CORRUPT_HEAD "Data.txt holds older records behind its header, which the list does not "
                 "show, and their chain is damaged, so nothing can be added to this file "
                 "without writing over them. To keep every record that can still be read, "
                 "close Kestova and run \"plantdb salvage Data.txt Saved.txt\" in this folder; "
                 "then keep Data.txt elsewhere and rename Saved.txt to Data.txt.";
// %s: the name of the copy of the old file.
static const char* const TEXT_DB_NOT_A_DATABASE =
    CORRUPT_HEAD "Data.txt was not a Kestova database, so the list starts empty and Data.txt "
                 "becomes a new database. The old file is kept as it was, as %s in this folder.";
static const char* const TEXT_DB_NOT_A_DATABASE_KEPT =
    CORRUPT_HEAD "Data.txt is not a Kestova database, and it could not be copied (the disk is "
                 "full or cannot be written), so it is left as it was and nothing can be added. "
                 "Move Data.txt away, or start Kestova in another folder.";
static const char* const TEXT_DB_FULL =
    "The Database is Full: Data.txt holds as many records as a Kestova database can (7,351 in "
    "a packed file). To go on, start Kestova in another folder, which begins a new list. The "
    "records here stay in Data.txt; \"plantdb list Data.txt\" writes them all out.";
static const char* const TEXT_DB_FULL_LAYOUT =
    "The Database is Full: another program laid out Data.txt in a way that Kestova cannot "
    "pack in place, so it has no room for another record. To make room, close Kestova, run "
    "\"plantdb compact Data.txt Compact.txt\" in this folder, keep Data.txt elsewhere and "
    "rename Compact.txt to Data.txt.";
static const char* const TEXT_DB_IN_USE =
    "The Database is in use by another program, for example another Kestova. "
    "Close that program, then start Kestova again.";
static const char* const TEXT_DB_READ_ONLY =
    "The Database cannot be changed: this folder, or Data.txt in it, is read-only, so no "
    "record can be added here. To add records, close Kestova and start it in a folder you can "
    "write to, with a copy of Data.txt if this folder has one.";
static const char* const TEXT_DB_NO_ROOM =
    "There is no room on the disk for the Database, which needs 1,000,000 bytes. "
    "Free that much space on the disk that holds this folder, or start Kestova in a "
    "folder on another disk.";
static const char* const TEXT_DB_NOT_OPENED =
    "The Database could not be opened: Data.txt in this folder is not a file that Kestova "
    "can open or create. Move away whatever has that name, or start Kestova from another "
    "folder.";
static const char* const TEXT_DB_NOT_SAVED =
    "The record could not be written to the disk, which was removed or failed, so it was not "
    "added. The list shows what Kestova holds of Data.txt. Put the disk back or check it, "
    "close Kestova and start it again: the list then shows what the disk holds, and a record "
    "that is missing can be added again.";

// %s: the box's word, "common" or "scientific"; %d: the name's length.
static const char* const TEXT_NAME_UNSTORABLE =
    "The %s name has a character that the Database cannot store. "
    "Nothing was added. Replace that character and add the record again.";
static const char* const TEXT_NAME_INVISIBLE =
    "The %s name holds a tab or another character that does not show, as pasted text "
    "can. Nothing was added. Clear the box, type the name and add the record again.";
static const char* const TEXT_NAME_TOO_MANY =
    "The %s name has %d characters, and the Database keeps 63 characters of a name. Nothing "
    "was added. Shorten the name to 63 characters and add the record again.";
static const char* const TEXT_NAME_TOO_LONG =
    "The %s name is too long for the Database, which keeps 63 bytes of a name; some of "
    "its characters take two or more. Nothing was added. Shorten the name and add the record "
    "again.";

// Room for the longest text with its words filled in.
static const int MESSAGE_SIZE = 1024;

// Null for DB_OK, which says nothing.
static const char* DbStatusText(DbStatus status)
{
    switch (status) {
    case DB_OK:
        break;
    case DB_FULL:
        return TEXT_DB_FULL;
    case DB_FULL_LAYOUT:
        return TEXT_DB_FULL_LAYOUT;
    case DB_CORRUPT:
        return TEXT_DB_CORRUPT;
    case DB_OLD_CHAIN_DAMAGED:
        return TEXT_DB_OLD_CHAIN_DAMAGED;
    case DB_NOT_A_DATABASE:
        return TEXT_DB_NOT_A_DATABASE;
    case DB_NOT_A_DATABASE_KEPT:
        return TEXT_DB_NOT_A_DATABASE_KEPT;
    case DB_IN_USE:
        return TEXT_DB_IN_USE;
    case DB_READ_ONLY:
        return TEXT_DB_READ_ONLY;
    case DB_NO_ROOM:
        return TEXT_DB_NO_ROOM;
    case DB_NOT_OPENED:
        return TEXT_DB_NOT_OPENED;
    case DB_NOT_SAVED:
        return TEXT_DB_NOT_SAVED;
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
    if (!text)
        return;
    if (status != DB_NOT_A_DATABASE) {
        ShowMessage(hOwner, text);
        return;
    }
    // The copy's name is only known at run time. wsprintfA writes at most
    // 1,024 bytes; a name that long is cut, never written past the buffer.
    char message[MESSAGE_SIZE];
    wsprintfA(message, text, ForeignCopyName());
    ShowMessage(hOwner, message);
}

void ShowRefusedName(HWND hOwner, int boxId, NameRead why, int characters)
{
    const char* text = why == NAME_UNSTORABLE  ? TEXT_NAME_UNSTORABLE
                       : why == NAME_INVISIBLE ? TEXT_NAME_INVISIBLE
                       : why == NAME_TOO_MANY  ? TEXT_NAME_TOO_MANY
                       : why == NAME_TOO_LONG  ? TEXT_NAME_TOO_LONG
                                               : NULL;
    if (!text)
        return;
    char message[MESSAGE_SIZE];
    wsprintfA(message, text, boxId == IDC_COMMONNAME ? "common" : "scientific", characters);
    ShowMessage(hOwner, message);
}
