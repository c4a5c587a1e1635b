// The user's messages: what the store reports and what the dialog refuses,
// shown in boxes that belong to the dialog.
#pragma once

#include <windows.h>

#include "database.h"

// Shows the text of `status`, if it has one (DB_OK has none), in a modal
// box owned by `hOwner`: the owner is disabled until the box is dismissed,
// so boxes cannot stack and the window cannot be closed behind one.
void ShowDbStatus(HWND hOwner, DbStatus status);

// Says, in the same kind of box, that the name in the box `boxId` holds a
// character that cannot be stored, and that nothing was added.
void ShowUnstorableName(HWND hOwner, int boxId);
