// The user's messages: what the store reports and what the dialog refuses,
// shown in boxes that belong to the dialog.
#pragma once

#include <windows.h>

#include "database.h"
#include "names.h"

// Shows the text of `status`, if it has one (DB_OK has none), in a modal
// box owned by `hOwner`: the owner is disabled until the box is dismissed,
// so boxes cannot stack and the window cannot be closed behind one.
void ShowDbStatus(HWND hOwner, DbStatus status);

// Says, in the same kind of box, why the name in the box `boxId` was
// refused (`why`, from ReadStorableName, with the name's length in
// `characters`; NAME_READ shows nothing), and that nothing was added.
void ShowRefusedName(HWND hOwner, int boxId, NameRead why, int characters);
