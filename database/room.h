// How many more records the program can add to a database: its own append
// run until it refuses, so that the count is never a second reckoning of
// where the next node goes.
#pragma once

#include <cstdint>

// The adds the program could still make to `image` (DB_MAP_SIZE bytes)
// after opening it: a header whose magic is not the database's is first
// replaced as the program replaces it. 0 where the next add is refused for
// any cause. The count is made on `image` itself, which holds the adds
// afterwards: a caller asks once it has no more use for the bytes, so that
// they need not be copied first.
uint32_t CountRoomUsingUp(unsigned char* image);
