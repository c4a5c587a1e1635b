// The two 64-byte name fields of a node: what a reader may take from them.
// Inline: each is a memchr and a copy, called for every name a walk reads.
#pragma once

#include <cstdint>
#include <cstring>

#include "database.h"

// How many bytes of the name field a reader takes: up to its first NUL,
// and never more than 63.
inline size_t NameFieldLength(const unsigned char* view, uint32_t field)
{
    const unsigned char* pField = view + field;
    const void* pNul = memchr(pField, 0, DB_NAME_SIZE - 1);
    return pNul ? size_t(static_cast<const unsigned char*>(pNul) - pField)
                : size_t(DB_NAME_SIZE - 1);
}

// Copies a 64-byte name field into `name`, which holds DB_NAME_SIZE bytes,
// stopping at the field's first NUL and never taking more than 63 bytes.
inline void CopyNameField(char* name, const unsigned char* view, uint32_t field)
{
    const size_t length = NameFieldLength(view, field);
    memcpy(name, view + field, length);
    name[length] = '\0';
}

// True when the field holds a NUL within its DB_NAME_SIZE bytes.
inline bool NameFieldTerminated(const unsigned char* view, uint32_t field)
{
    return memchr(view + field, 0, DB_NAME_SIZE) != nullptr;
}
