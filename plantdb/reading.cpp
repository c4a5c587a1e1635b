// A database file into memory as the program would map it, through the
// platform's file layer, with a message for each way that can fail.
#include <cerrno>
#include <cstring>

#include "database.h"
#include "files.h"
#include "output.h"
#include "plantdb.h"
#include "reading.h"

int ReadDatabase(const char* path, unsigned char* image, FILE* err)
{
    memset(image, 0, DB_MAP_SIZE);
    FileError error;
    FILE* file = OpenForReading(path, &error);
    if (!file) {
        PrintError(err, "cannot open " + ArgumentText(path) + ": " + FileErrorText(error));
        return PLANTDB_EXIT_NO_INPUT;
    }
    size_t total = 0;
    while (total < DB_MAP_SIZE) {
        const size_t got = fread(image + total, 1, DB_MAP_SIZE - total, file);
        if (got == 0)
            break;
        total += got;
    }
    const bool failed = ferror(file) != 0;
    const int readErrno = errno;
    fclose(file);
    if (failed) {
        PrintError(err, "cannot read " + ArgumentText(path) + ": " + strerror(readErrno));
        return PLANTDB_EXIT_IO_ERROR;
    }
    return PLANTDB_EXIT_SOUND;
}
