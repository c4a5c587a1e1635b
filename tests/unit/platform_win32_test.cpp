// The Windows layer: no other opener gets at a held Data.txt, and a
// Data.txt whose read-only attribute is set, as a file copied off a CD
// keeps it, is shown and never written. Wine maps the attribute to the
// Linux file's mode, which does not stop root: there those cases are
// skipped, and run-unprivileged.sh runs them as an unprivileged user.
#include <windows.h>

#include <vector>

#include "read_only.h"
#include "store_fixture.h"

namespace {

// Openers another program could be, each letting every other opener in:
// a share mode of the store's that admits any of them lets that one in.
struct Opener {
    const char* name;
    DWORD access;
};

const std::vector<Opener> kOpeners = {
    {"reader", GENERIC_READ},
    {"writer", GENERIC_WRITE},
    {"reader and writer", GENERIC_READ | GENERIC_WRITE},
    {"deleter", DELETE},
};

// Each opener must meet a sharing violation while the store holds the file.
void ExpectKeptOut(const std::vector<Opener>& openers)
{
    for (const Opener& opener : openers) {
        const HANDLE hFile = CreateFileA(DB_FILE_NAME, opener.access,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         NULL, OPEN_EXISTING, 0, NULL);
        const DWORD error = GetLastError();
        EXPECT_EQ(hFile, INVALID_HANDLE_VALUE) << "a " << opener.name << " got in";
        if (hFile != INVALID_HANDLE_VALUE)
            CloseHandle(hFile);
        else
            EXPECT_EQ(error, DWORD(ERROR_SHARING_VIOLATION)) << opener.name;
    }
}

TEST_F(StoreTest, HeldFileKeepsOutEveryOtherOpener)
{
    ASSERT_EQ(Open().status, DB_OK);
    ExpectKeptOut(kOpeners);
    CloseDatabase();
    // The same openers get in once it is released, so that what kept them
    // out above was the store.
    for (const Opener& opener : kOpeners) {
        const HANDLE hFile = CreateFileA(DB_FILE_NAME, opener.access,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         NULL, OPEN_EXISTING, 0, NULL);
        EXPECT_NE(hFile, INVALID_HANDLE_VALUE) << "a " << opener.name << " after the close";
        if (hFile != INVALID_HANDLE_VALUE)
            CloseHandle(hFile);
    }
}

class ReadOnlyAttribute : public StoreTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyAttribute, FileIsShownAndNeverWritten)
{
    const ReadOnlyCase& c = GetParam();
    WriteReadOnlyCase(c);
    ASSERT_TRUE(SetFileAttributesA(DB_FILE_NAME, FILE_ATTRIBUTE_READONLY));
    const HANDLE hProbe =
        CreateFileA(DB_FILE_NAME, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (hProbe != INVALID_HANDLE_VALUE) {
        CloseHandle(hProbe);
        GTEST_SKIP() << "a file with the read-only attribute opens for writing here "
                        "(Wine run as root)";
    }
    // The file's attribute keeps writers out whatever the store asks; a
    // reader only the store's share mode can.
    CheckReadOnlyOpen(c, [] { ExpectKeptOut({kOpeners[0]}); });
}

INSTANTIATE_TEST_SUITE_P(Win32, ReadOnlyAttribute, ::testing::ValuesIn(ReadOnlyCases(false)),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
