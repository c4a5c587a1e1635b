// The room count: the program's own adds, made until one is refused.
#include "room.h"

#include "database.h"
#include "image.h"
#include "le32.h"

uint32_t CountRoomUsingUp(unsigned char* image)
{
    if (ReadDbU32(image, DB_HEADER_MAGIC) != DB_MAGIC)
        InitialiseHeader(image);
    return AppendUntilRefused(image);
}
