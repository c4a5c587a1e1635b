// The chain's rules and the name fields at their limits. Behind a header
// that leads to no chain, the links from 77 alone decide what records
// there are, and a blank last node is no record: the load, the append and
// plantdb all answer from these. A name field is 64 bytes and a stored
// name at most 63 bytes and its NUL, so the 63rd and 64th byte are where
// an off-by-one in either direction shows: a 63-byte name taken for
// unterminated, or a 64-byte field copied whole into a 64-byte buffer with
// no room for the NUL.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "chain.h"
#include "name_field.h"
#include "db_image.h"
#include "image.h"
#include "damaged_db.h"
#include "store_fixture.h"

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

void KeepName(const unsigned char* view, uint32_t node, void* context)
{
    char name[NAME_SIZE];
    CopyNameField(name, view, node + COMMON_NAME);
    static_cast<std::vector<std::string>*>(context)->push_back(name);
}

// A database of `count` records behind a header with firstNode 0.
Bytes BehindEmptyHeader(size_t count)
{
    return FirstNodeZero(MakeDatabase(NumberedRecords(count)));
}

std::vector<std::string> CommonNames(size_t count)
{
    std::vector<std::string> names;
    for (const Record& r : NumberedRecords(count))
        names.push_back(r.first);
    return names;
}

struct BehindCase {
    const char* name;
    std::function<Bytes()> make;
    WalkEnd end;
    size_t records;    // C1.. visited, in order
    uint64_t endNode;  // *pEndNode
    DbStatus appended; // what an add then returns
};

void PrintTo(const BehindCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChainBehindHeader : public ::testing::TestWithParam<BehindCase> {};

// The add decides from the same walk: DB_OK only where the chain holds or
// holds no record, and then after the records the walk reached.
TEST_P(ChainBehindHeader, IsWhatTheLinksFrom77Reach)
{
    const BehindCase& c = GetParam();
    Bytes b = c.make();
    std::vector<std::string> names;
    uint32_t endNode = 1;
    EXPECT_EQ(WalkChainBehindHeader(b.data(), KeepName, &names, &endNode), c.end);
    EXPECT_EQ(names, CommonNames(c.records));
    EXPECT_EQ(endNode, c.endNode);

    const Bytes before = b;
    ASSERT_EQ(AppendImageRecord(b.data(), "New", "Nova"), c.appended);
    if (c.appended != DB_OK) {
        EXPECT_EQ(FirstDifference(b, before), -1) << "a refused add wrote";
        return;
    }
    DbStatus loadedStatus = DB_NOT_OPENED;
    const Records loaded = LoadImageRecords(b, &loadedStatus);
    ASSERT_EQ(loadedStatus, DB_OK);
    Records expected = NumberedRecords(c.records);
    expected.emplace_back("New", "Nova");
    EXPECT_EQ(loaded, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Chain, ChainBehindHeader,
    ::testing::Values(
        BehindCase{"Zeros", [] { return MakeDatabase({}); }, WALK_EMPTY, 0, HEAD, DB_OK},
        // A first add killed after the head's inUse and before its link.
        BehindCase{"HeadInUseLinkZero",
                   [] {
                       Bytes b = MakeDatabase({});
                       PutNode(b, HEAD, 1, 0, "", "");
                       return b;
                   },
                   WALK_EMPTY, 0, HEAD, DB_OK},
        BehindCase{"SoundChain", [] { return BehindEmptyHeader(3); }, WALK_DONE, 3, RecordAt(3),
                   DB_OK},
        BehindCase{"HeadNotInUse", [] { return HeadInUse(BehindEmptyHeader(2), 0); }, WALK_DONE, 2,
                   RecordAt(2), DB_OK},
        // The text of a file that was never a database, behind the header
        // the program wrote over its first 77 bytes.
        BehindCase{"TextAtTheHead",
                   [] {
                       Bytes b = MakeDatabase({});
                       PutText(b, HEAD, "some notes of the garden, typed long ago");
                       return b;
                   },
                   WALK_EMPTY, 0, HEAD, DB_OK},
        BehindCase{"DamagedAfterTwo", [] { return LinkOf(BehindEmptyHeader(3), 2, MAP_SIZE); },
                   WALK_LINK_OUTSIDE, 2, RecordAt(2), DB_OLD_CHAIN_DAMAGED},
        BehindCase{"DamagedAtTheFirst",
                   [] { return LinkOf(BehindEmptyHeader(3), 1, NODE_USED - 1); }, WALK_LINK_OUTSIDE,
                   1, RecordAt(1), DB_OLD_CHAIN_DAMAGED},
        // The link of an add reached the disk, its node did not.
        BehindCase{"HeadLinksToABlankNode",
                   [] {
                       Bytes b = MakeDatabase({});
                       PutNode(b, HEAD, 1, STRIDE, "", "");
                       return b;
                   },
                   WALK_EMPTY, 0, HEAD, DB_OK},
        BehindCase{"TwoThenABlankNode",
                   [] { return FirstNodeZero(UnfinishedAdd(MakeDatabase(NumberedRecords(2)), 2)); },
                   WALK_DONE, 2, RecordAt(2), DB_OK}),
    [](const auto& info) { return std::string(info.param.name); });

// A blank last node behind an ordinary header is no record either, and the
// next add takes its place; one that holds any byte is a record.
TEST(Chain, BlankLastNodeIsAnUnfinishedAdd)
{
    Bytes b = UnfinishedAdd(MakeDatabase(NumberedRecords(2)), 2);
    std::vector<std::string> names;
    uint32_t endNode = 0;
    EXPECT_EQ(WalkChain(b.data(), KeepName, &names, &endNode), WALK_DONE);
    EXPECT_EQ(names, CommonNames(2));
    EXPECT_EQ(endNode, RecordAt(2));
    EXPECT_EQ(UnfinishedAddAfter(b.data(), endNode), RecordAt(3));

    ASSERT_EQ(AppendImageRecord(b.data(), "C3", "S3"), DB_OK);
    EXPECT_EQ(UnfinishedAddAfter(b.data(), RecordAt(3)), 0u);
    Bytes expected = MakeDatabase(NumberedRecords(3));
    EXPECT_EQ(FirstDifference(b, expected), -1);

    b[RecordAt(4) + SCIENTIFIC_NAME + NAME_SIZE - 1] = 1; // one byte: a record, not blank
    Put32(b, RecordAt(3) + LINK, STRIDE);
    names.clear();
    EXPECT_EQ(WalkChain(b.data(), KeepName, &names, &endNode), WALK_DONE);
    EXPECT_EQ(names.size(), 4u);
}

} // namespace
