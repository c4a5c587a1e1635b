// The room count, apart from the image layer so that only plantdb, which
// asks for it, links its copy of a whole image.
#include "room.h"

#include <cstdlib>
#include <cstring>

#include "database.h"
#include "image.h"
#include "le32.h"

uint32_t CountRoomForAdds(const unsigned char* image)
{
    unsigned char* copy = static_cast<unsigned char*>(malloc(DB_MAP_SIZE));
    if (!copy)
        return 0;
    memcpy(copy, image, DB_MAP_SIZE);
    if (ReadDbU32(copy, DB_HEADER_MAGIC) != DB_MAGIC)
        InitialiseHeader(copy);
    const uint32_t room = AppendUntilRefused(copy);
    free(copy);
    return room;
}
