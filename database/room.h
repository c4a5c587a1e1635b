// How many more records the program can add to a database: its own append
// run on a copy until it refuses, so that the count is never a second
// reckoning of where the next node goes.
#pragma once

#include <cstdint>

// The adds the program could still make to `image` (DB_MAP_SIZE bytes)
// after opening it: a header whose magic is not the database's is first
// replaced as the program replaces it. 0 where the next add is refused for
// any cause.
uint32_t CountRoomForAdds(const unsigned char* image);
