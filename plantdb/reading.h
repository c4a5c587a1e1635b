// Reading a database file as the program would map it: its first
// DB_MAP_SIZE bytes, zeros after the end of a shorter one. The file is only
// read: never created, grown, initialised or repaired.
#pragma once

#include <cstdio>

// Fills `image` (DB_MAP_SIZE bytes) from `path`. PLANTDB_EXIT_SOUND, or
// PLANTDB_EXIT_NO_INPUT or PLANTDB_EXIT_IO_ERROR after saying why on `err`.
int ReadDatabase(const char* path, unsigned char* image, FILE* err);
