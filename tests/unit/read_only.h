// A Data.txt that can be read but not written, however a platform makes
// one: the records are shown, nothing is ever written, the file is still
// held against other openers, and every add is refused.
#pragma once

#include <functional>
#include <ostream>
#include <vector>

#include "database.h"
#include "db_image.h"

struct ReadOnlyCase {
    const char* name;
    bool exists;          // false: there is no Data.txt, and none can be made
    image::Bytes file;    // its bytes
    DbStatus status;      // what the open reports
    image::Records shown; // what it loads
    DbStatus refused;     // what every add reports
};

inline void PrintTo(const ReadOnlyCase& c, std::ostream* os)
{
    *os << c.name;
}

// The cases; `withMissing` adds the one of a file that is not there, which
// only read-only media or a folder the user cannot write can give.
std::vector<ReadOnlyCase> ReadOnlyCases(bool withMissing);

// Writes the case's Data.txt into the current folder, as yet writable.
void WriteReadOnlyCase(const ReadOnlyCase& c);

// Opens the Data.txt in the current folder, now read-only, as the program
// does, and checks everything the case promises; the file must be as the
// case wrote it afterwards. `whileHeld` runs while the store holds a file
// that exists, for what only one platform can check.
void CheckReadOnlyOpen(const ReadOnlyCase& c, const std::function<void()>& whileHeld = {});
