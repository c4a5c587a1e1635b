// What plantdb needs from the operating system for files: opening a
// database or an input by its UTF-8 name, and putting a new database in
// place so that it is either there whole or not at all. One file per
// platform implements this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

enum FileProblem {
    PROBLEM_NONE,
    PROBLEM_NOT_FOUND,
    PROBLEM_ACCESS_DENIED,
    PROBLEM_IN_USE, // another program holds the file unshared
    PROBLEM_IS_FOLDER,
    PROBLEM_NOT_REGULAR, // a FIFO, device or socket where a file is needed
    PROBLEM_EXISTS,
    PROBLEM_NO_SPACE,
    PROBLEM_READ_ONLY, // the disk or the medium
    PROBLEM_OTHER,     // `systemText` says what
};

struct FileError {
    FileProblem problem;
    std::string systemText; // UTF-8, for PROBLEM_OTHER
};

// What a FileError says to the user, after "cannot open NAME: ".
std::string FileErrorText(const FileError& error);

// Opens the regular file `path` for reading, in binary mode. Anything else
// is refused without waiting: a folder, and a FIFO or device, which would
// block or read differently on each system (a pipe comes in as standard
// input instead). Null on failure, with *pError set.
FILE* OpenForReading(const char* path, FileError* pError);

// True when something, even a link that leads nowhere, has the name
// `path`.
bool PathExists(const char* path);

// The name of a device that the system keeps for itself and that `path`
// stands for whatever folder it is in, as Windows does for "aux.txt",
// "com1.db" or "nul" ("AUX", "COM1", "NUL"); "" where it stands for none,
// and always on a system that keeps no such names.
std::string ReservedDeviceName(const char* path);

enum PlaceResult {
    PLACE_DONE,
    PLACE_EXISTS,        // something has the name already: it is untouched
    PLACE_CANNOT_CREATE, // no file can be made there
    PLACE_WRITE_FAILED,  // the bytes could not be written or flushed
};

// The system calls that PlaceNewFile makes through a table, so that a test
// can point them elsewhere (to see when one is made, or to make it fail)
// with nothing compiled differently for it. Each platform file fills it
// with its own system's calls.
struct PlaceCalls {
    // Flushes the open file `handle` (a descriptor, or a HANDLE) to the
    // disk. False when that failed, with the system's error set.
    bool (*flushFile)(intptr_t handle);
};

// The one table, read on every call.
extern PlaceCalls gPlaceCalls;

// Writes `size` bytes to a new temporary file in the folder of `path`,
// flushes them to the disk and moves the file to `path` without replacing
// anything there. Whatever fails, and wherever the process is killed,
// `path` is afterwards either absent or holds all of the bytes; on failure
// the temporary file is removed again.
PlaceResult PlaceNewFile(const char* path, const unsigned char* bytes, size_t size,
                         FileError* pError);
