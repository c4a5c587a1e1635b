// The image layer: a database as DB_MAP_SIZE bytes in memory, wherever
// they come from. The program's session maps Data.txt and works through
// these; plantdb builds new files in a buffer with the same code, so there
// is one writer of the layout.
#pragma once

#include "database.h"

// Writes a header for an empty database: the magic, the header size,
// firstNode 0 and the identification text. Nothing else is touched.
void InitialiseHeader(unsigned char* image);

// Appends one record in the program's own layout, filling the new node
// before anything points at it. DB_OK, DB_FULL or DB_CORRUPT; on anything
// but DB_OK not a byte is written.
DbStatus AppendImageRecord(unsigned char* image, const char* commonName,
                           const char* scientificName);
