// A database file into memory as the program would map it, through the
// platform's file layer, with a message for each way that can fail.
#include <cerrno>
#include <cstring>

#include "database.h"
#include "files.h"
#include "image.h"
#include "output.h"
#include "plantdb.h"
#include "reading.h"

static int32_t ReadChunk(void* source, unsigned char* into, uint32_t room)
{
    FILE* file = static_cast<FILE*>(source);
    const size_t got = fread(into, 1, room, file);
    return got == 0 && ferror(file) ? -1 : int32_t(got);
}

int ReadDatabase(const char* path, unsigned char* image, FILE* err)
{
    FileError error;
    FILE* file = OpenForReading(path, &error);
    if (!file) {
        PrintError(err, "cannot open " + ArgumentText(path) + ": " + FileErrorText(error));
        return PLANTDB_EXIT_NO_INPUT;
    }
    const bool read = ReadImage(image, ReadChunk, file);
    const int readErrno = errno;
    fclose(file);
    if (!read) {
        PrintError(err, "cannot read " + ArgumentText(path) + ": " + strerror(readErrno));
        return PLANTDB_EXIT_IO_ERROR;
    }
    return PLANTDB_EXIT_SOUND;
}
