// The platform layer's answers to a system that fails, seen through its
// table of system calls: each platform's tests give the stand-ins, and one
// check holds every case to what the session promises of a failed call.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "database.h"
#include "platform.h"

// The Data.txt a case starts from.
enum SeamStart {
    SEAM_NEW,       // none
    SEAM_THREE,     // three records, the program's full length
    SEAM_SHORT_TWO, // two records, cut after the second one's bytes
    SEAM_NOTES,     // a text file, not a database
};

struct SeamCase {
    const char* name;
    SeamStart start;
    void (*install)(); // points calls at stand-ins
    DbStatus opened;   // what the open reports
    size_t shown;      // how many of the numbered records it shows
    DbStatus added;    // what an add then gives
};

inline void PrintTo(const SeamCase& c, std::ostream* os)
{
    *os << c.name;
}

// Points `name` at `call`, a function of the system call's own type, or
// fails the test.
template <typename Call> void Substitute(const char* name, Call call)
{
    if (!SetDbSystemCall(name, reinterpret_cast<DbSystemCall>(call)))
        ADD_FAILURE() << "the platform makes no call named " << name;
}

// What a flush stand-in was asked to make durable.
struct FlushedRange {
    const void* at;
    size_t length;
};

// What the platform's flush stand-ins tell CheckAddFlushes: a recording
// one keeps each range it is asked to flush, then flushes it; a failing
// one flushes while FlushLetThrough() is true and fails once it is not.
void KeepFlushedRange(const void* at, size_t length);
bool FlushLetThrough();

void CheckAddFlushesThrough(const char* flush, DbSystemCall recording, DbSystemCall failing);

// Holds the session's adds to what the platform's flush, the system call
// named `flush`, is asked: the new node first, then the link that
// publishes it, and a failed flush is the add's failure, the view still
// showing what it holds. `recording` and `failing` are its stand-ins.
template <typename Call> void CheckAddFlushes(const char* flush, Call recording, Call failing)
{
    CheckAddFlushesThrough(flush, reinterpret_cast<DbSystemCall>(recording),
                           reinterpret_cast<DbSystemCall>(failing));
}

void CheckCallsCanBePutBackThrough(const char* name, DbSystemCall failing, const char* notCalled);

// Holds the table of system calls to its word: a null stand-in puts the
// system's own `name` back after `failing` stood in for it, and
// `notCalled`, a name the platform does not call, is refused.
template <typename Call>
void CheckCallsCanBePutBack(const char* name, Call failing, const char* notCalled)
{
    CheckCallsCanBePutBackThrough(name, reinterpret_cast<DbSystemCall>(failing), notCalled);
}

// Runs one case in the current folder: the open, an add and the close with
// the stand-ins in place; then, with the system's own calls back, checks
// that the file is as the case promises and that nothing holds it. A
// failed open leaves no new file and an existing one as it was; a foreign
// file that could not be copied is left as it was, with no copy beside it.
void RunSeamCase(const SeamCase& c);
