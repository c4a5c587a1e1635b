// The Windows layer with a Data.txt whose read-only attribute is set, as a
// file copied off a CD keeps it. Wine maps the attribute to the Linux
// file's mode, which does not stop root: there the case is skipped, and the
// end-to-end tests run the program as an unprivileged user instead.
#include <windows.h>

#include "read_only.h"
#include "store_fixture.h"

namespace {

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
    CheckReadOnlyOpen(c);
}

INSTANTIATE_TEST_SUITE_P(Win32, ReadOnlyAttribute, ::testing::ValuesIn(ReadOnlyCases(false)),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
