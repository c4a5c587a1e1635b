// The name fields' bounds: a name is read up to its NUL and never past
// its field.
#include "name_field.h"

#include <cstring>

#include "database.h"

void CopyNameField(char* name, const unsigned char* view, uint32_t field)
{
    const unsigned char* pField = view + field;
    const void* pNul = memchr(pField, 0, DB_NAME_SIZE - 1);
    const size_t length =
        pNul ? size_t((const unsigned char*)pNul - pField) : size_t(DB_NAME_SIZE - 1);
    memcpy(name, pField, length);
    name[length] = '\0';
}

bool NameFieldTerminated(const unsigned char* view, uint32_t field)
{
    return memchr(view + field, 0, DB_NAME_SIZE) != nullptr;
}
