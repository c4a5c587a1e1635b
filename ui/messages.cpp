#include <windows.h>

#include "messages.h"

const char* DbStatusText(DbStatus status)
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

void ShowDbStatus(HWND hOwner, DbStatus status)
{
    const char* text = DbStatusText(status);
    // No caption: the system's default one shows, as it always has.
    if (text)
        MessageBoxA(hOwner, text, NULL, MB_OK);
}
