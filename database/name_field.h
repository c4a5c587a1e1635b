// The two 64-byte name fields of a node: what a reader may take from them.
#pragma once

#include <cstdint>

#include "database.h"

// Copies a 64-byte name field into `name`, which holds DB_NAME_SIZE bytes,
// stopping at the field's first NUL and never taking more than 63 bytes.
void CopyNameField(char* name, const unsigned char* view, uint32_t field);

// True when the field holds a NUL within its DB_NAME_SIZE bytes.
bool NameFieldTerminated(const unsigned char* view, uint32_t field);
