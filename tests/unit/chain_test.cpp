// The name fields at their limits. A field is 64 bytes and a stored name
// is at most 63 bytes and its NUL, so the 63rd and 64th byte are where an
// off-by-one in either direction shows: a 63-byte name taken for
// unterminated, or a 64-byte field copied whole into a 64-byte buffer
// with no room for the NUL.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chain.h"
#include "db_image.h"

using namespace image;

namespace {

struct NameCase {
    size_t length;       // bytes before the field's first NUL (NAME_SIZE: none)
    bool terminated;     // what NameFieldTerminated must say
    size_t copiedLength; // what CopyNameField must deliver
};

class NameField : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameField, IsJudgedAndCopiedWithinItsBytes)
{
    const NameCase& c = GetParam();
    const uint64_t field = RecordAt(1) + COMMON_NAME;
    Bytes b(MAP_SIZE);
    const std::string name(c.length, 'n');
    PutText(b, field, name);
    // Non-zero bytes before and a NUL right after the field: a search that
    // starts early or runs one byte long finds what it should not.
    b[field - 1] = 'x';
    b[field + NAME_SIZE] = 0;

    EXPECT_EQ(NameFieldTerminated(b.data(), uint32_t(field)), c.terminated);

    char copied[NAME_SIZE + 8];
    memset(copied, '#', sizeof copied);
    CopyNameField(copied, b.data(), uint32_t(field));
    EXPECT_EQ(std::string(copied), name.substr(0, c.copiedLength));
    for (size_t i = NAME_SIZE; i < sizeof copied; ++i)
        EXPECT_EQ(copied[i], '#') << "written past the name's buffer at " << i;
}

INSTANTIATE_TEST_SUITE_P(Chain, NameField,
                         ::testing::Values(NameCase{0, true, 0}, NameCase{1, true, 1},
                                           NameCase{62, true, 62}, NameCase{63, true, 63},
                                           NameCase{64, false, 63}),
                         [](const auto& info) {
                             return "Length" + std::to_string(info.param.length);
                         });

} // namespace
