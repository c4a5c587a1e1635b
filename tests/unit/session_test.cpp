// The program's session over Data.txt: what an open finds and reports in
// each state a file can be in, and what appends leave in the file.
#include <functional>

#include "damaged_db.h"
#include "store_fixture.h"

using namespace image;

namespace {

// Three good records whose third carries the given link, counted from that node's own start. The
// load reaches all three before it judges the link, so cases with a bad link still expect three
// records beside DB_CORRUPT.
Bytes ThreeRecordsThenLink(uint32_t thirdLink)
{
    return LinkOf(MakeDatabase(NumberedRecords(3)), 3, thirdLink);
}

const Records kThree = NumberedRecords(3);

struct OpenCase {
    const char* name;
    // Called inside the test, so the image is built when its case runs and not while the cases are
    // being listed.
    std::function<Bytes()> make;
    DbStatus status;
    Records loaded;
    bool headerRewritten; // otherwise the file must be unchanged, grown to size
};

// Lets test names and failures show the case's name, not its bytes.
void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

// StoreTest is a plain fixture without a parameter, so the parameter comes in through
// WithParamInterface.
class OpenStates : public StoreTest, public ::testing::WithParamInterface<OpenCase> {};

// Writes the case's image, opens and closes it as the program does, then compares the whole file.
// A load that shows the right records but leaves a stray byte behind still fails.
TEST_P(OpenStates, LoadsWhatTheFileHolds)
{
    const OpenCase& c = GetParam();
    Bytes before = c.make();
    WriteData(before);
    // Open() also calls ResetCorruptHeader, so the header of a file with a bad magic is already
    // rewritten when the test closes it.
    const Opened opened = Open();
    EXPECT_EQ(opened.status, c.status);
    EXPECT_EQ(opened.records, c.loaded);
    CloseDatabase();
    const Bytes after = ReadData();
    // Opening grows a short file to MAP_SIZE with zeros. A longer one keeps its length, so it is
    // compared with its tail.
    if (before.size() < MAP_SIZE)
        before.resize(MAP_SIZE);
    ASSERT_EQ(after.size(), before.size());
    // WithFreshHeader replaces the header only up to the NUL of the identification text. Older
    // bytes behind that NUL must survive the rewrite.
    EXPECT_EQ(FirstDifference(after, c.headerRewritten ? WithFreshHeader(before) : before), -1);
}

// The limits are tested from both sides. A head at 77 is accepted and one at 76 refused; a node
// may start at MAP_SIZE - NODE_USED, where it ends exactly at the end of the mapped bytes, but not
// one byte later. A lone head in use with link 0 loads as one record with empty names, while a
// head that links on is not itself listed.
INSTANTIATE_TEST_SUITE_P(
    Store, OpenStates,
    ::testing::Values(
        OpenCase{"EmptyFile", [] { return Bytes(); }, DB_OK, {}, true},
        OpenCase{"InitialisedEmpty", [] { return MakeDatabase({}); }, DB_OK, {}, false},
        OpenCase{"ShortHeaderOnly",
                 [] {
                     Bytes b = MakeDatabase({});
                     b.resize(12);
                     return b;
                 },
                 DB_OK,
                 {},
                 false},
        OpenCase{"ThreeRecords", [] { return MakeDatabase(kThree); }, DB_OK, kThree, false},
        OpenCase{"ZeroMagicWithLaterBytes",
                 [] {
                     Bytes b = MakeDatabase(kThree);
                     // A zero magic counts as a file not yet initialised, not as a foreign one:
                     // the open reports DB_OK and writes a fresh header, and the old records are
                     // no longer listed, though their bytes stay.
                     Put32(b, MAGIC_FIELD, 0);
                     PutText(b, ID_TEXT + 8, "left over");
                     return b;
                 },
                 DB_OK,
                 {},
                 true},
        OpenCase{"BadMagic",
                 [] { return BadMagic(MakeDatabase(kThree), "junk"); },
                 DB_NOT_A_DATABASE,
                 {},
                 true},
        OpenCase{"BadMagicOverOlderHeaderBytes",
                 [] {
                     Bytes b = BadMagic(MakeDatabase(kThree), "junk");
                     // Fills the whole identification field, so that any x behind the new text's
                     // NUL shows whether the rewrite touched more than it should.
                     PutText(b, ID_TEXT, std::string(ID_TEXT_SIZE, 'x'));
                     return b;
                 },
                 DB_NOT_A_DATABASE,
                 {},
                 true},
        OpenCase{"HeadNotInUse", [] { return HeadOnly(HEAD, 0, STRIDE); }, DB_CORRUPT, {}, false},
        OpenCase{"HeadBelowHeader", [] { return HeadOnly(76, 1, 0); }, DB_CORRUPT, {}, false},
        OpenCase{"HeadPastEnd",
                 [] { return HeadOnly(MAP_SIZE - NODE_USED + 1, 1, 0); },
                 DB_CORRUPT,
                 {},
                 false},
        OpenCase{
            "HeadFarPastEnd", [] { return HeadOnly(0xFFFFFFF0u, 1, 0); }, DB_CORRUPT, {}, false},
        OpenCase{
            "HeadInUseLinkZero", [] { return HeadOnly(HEAD, 1, 0); }, DB_OK, {{"", ""}}, false},
        OpenCase{"HeadAtLastPlace",
                 [] { return HeadOnly(MAP_SIZE - NODE_USED, 1, 0); },
                 DB_OK,
                 {{"", ""}},
                 false},
        OpenCase{"LinkPastEnd", [] { return ThreeRecordsThenLink(MAP_SIZE); }, DB_CORRUPT, kThree,
                 false},
        OpenCase{"LinkWrapsAround", [] { return ThreeRecordsThenLink(0xFFFFFFFFu); }, DB_CORRUPT,
                 kThree, false},
        OpenCase{"LinkOverlapsNode", [] { return ThreeRecordsThenLink(NODE_USED - 1); }, DB_CORRUPT,
                 kThree, false},
        OpenCase{"LinkToLastPlace",
                 [] {
                     // The link is the distance from record 3, at 77 + 3 * 16,528 = 49,661, to the
                     // last place where a node fits.
                     Bytes b = ThreeRecordsThenLink(uint32_t(MAP_SIZE - NODE_USED - RecordAt(3)));
                     // This node's inUse is 0 and it must load all the same: only the head is
                     // refused for that.
                     PutNode(b, MAP_SIZE - NODE_USED, 0, 0, "Last", "");
                     return b;
                 },
                 DB_OK, Records{kThree[0], kThree[1], kThree[2], {"Last", ""}}, false},
        OpenCase{
            "LinkOneByteTooFar",
            [] { return ThreeRecordsThenLink(uint32_t(MAP_SIZE - NODE_USED + 1 - RecordAt(3))); },
            DB_CORRUPT, kThree, false},
        OpenCase{"ForeignStrides",
                 [] {
                     // The nodes lie at 300, 436 and 5,436. The spacing is uneven and inUse is 1,
                     // 7 and 0, so the load may rely on the links alone; the head has no names and
                     // is not listed.
                     Bytes b(MAP_SIZE);
                     PutHeader(b, 300);
                     PutNode(b, 300, 1, NODE_USED, "", "");
                     PutNode(b, 300 + NODE_USED, 7, 5000, "Oak", "Quercus");
                     PutNode(b, 300 + NODE_USED + 5000, 0, 0, "Ash", "Fraxinus");
                     return b;
                 },
                 DB_OK, Records{{"Oak", "Quercus"}, {"Ash", "Fraxinus"}}, false},
        OpenCase{"LongerFileKept",
                 [] {
                     Bytes b = MakeDatabase(kThree);
                     // The bytes past MAP_SIZE are not zero, so a file cut or cleared there would
                     // show in the comparison.
                     b.resize(MAP_SIZE + 4096, 0xAB);
                     return b;
                 },
                 DB_OK, kThree, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds the expected file by hand beside the store's own and compares the two after each append,
// which pins every byte of the layout and not just the records that load.
TEST_F(StoreTest, AppendsWriteTheProgramsLayout)
{
    ASSERT_EQ(Open().status, DB_OK);
    CloseDatabase();
    Bytes expected = ReadData(); // keeps the store's own identification text
    ASSERT_EQ(Open().status, DB_OK);
    const Records added = {{"Rose", "Rosa"}, {"Fern", "Polypodiopsida"}, {"Moss", "Bryophyta"}};
    for (size_t k = 1; k <= added.size(); ++k) {
        ASSERT_EQ(AppendRecord(added[k - 1].first.c_str(), added[k - 1].second.c_str()), DB_OK);
        // The first append also makes the head, at 77 with empty names and a link of 16,528, so
        // the first record lies at 16,605 and the second at 33,133. Later rounds write the same
        // values again, which changes nothing.
        Put32(expected, FIRST_NODE, HEAD);
        PutNode(expected, HEAD, 1, STRIDE, "", "");
        // The record before gets its link only now; until then it was the last, with link 0. For k
        // = 1 the head's link does this.
        if (k > 1)
            Put32(expected, RecordAt(k - 1) + LINK, STRIDE);
        PutNode(expected, RecordAt(k), 1, 0, added[k - 1].first, added[k - 1].second);
        CloseDatabase();
        EXPECT_EQ(FirstDifference(ReadData(), expected), -1) << "after append " << k;
        // Opening again makes the next append find the chain's end from the file, as after a
        // restart.
        ASSERT_EQ(Open().status, DB_OK);
    }
    EXPECT_EQ(Reload(), added);
}

// Names are no key: a record equal to an earlier one gets a node of its own, and one with two
// empty names still counts as a record.
TEST_F(StoreTest, EmptyAndRepeatedNamesAreStored)
{
    Open();
    ASSERT_EQ(AppendRecord("", ""), DB_OK);
    ASSERT_EQ(AppendRecord("Ivy", "Hedera"), DB_OK);
    ASSERT_EQ(AppendRecord("Ivy", "Hedera"), DB_OK);
    EXPECT_EQ(Reload(), (Records{{"", ""}, {"Ivy", "Hedera"}, {"Ivy", "Hedera"}}));
}

// A file another program wrote may put its head anywhere and space its
// nodes as it likes; an append goes after the chain's own last node.
struct ForeignChain {
    const char* name;
    uint32_t head;
    uint32_t stride;
    // Without the head, so the chain's last node is RecordAt(records, head, stride).
    size_t records;
    DbStatus status;
};

void PrintTo(const ForeignChain& c, std::ostream* os)
{
    *os << c.name;
}

class AppendToForeignChain : public StoreTest,
                             public ::testing::WithParamInterface<ForeignChain> {};

// Whatever the chain's own spacing, the new node goes STRIDE behind the last one where that fits.
// With the head at 77, stride 200 and 2 records, the last node is at 477 and the new one at
// 17,005.
TEST_P(AppendToForeignChain, LinksTheNewNodeBehindItsLastNode)
{
    const ForeignChain& c = GetParam();
    const Records old = NumberedRecords(c.records);
    const Bytes before = MakeDatabase(old, c.head, c.stride);
    WriteData(before);
    ASSERT_EQ(Open().records, old);
    EXPECT_EQ(AppendRecord("Elm", "Ulmus"), c.status);
    CloseDatabase();

    Bytes expected = before;
    Records loaded = old;
    // A refused add leaves both expectations as they were: the same bytes and the same records.
    if (c.status == DB_OK) {
        const uint64_t last = RecordAt(c.records, c.head, c.stride);
        Put32(expected, last + LINK, STRIDE);
        PutNode(expected, last + STRIDE, 1, 0, "Elm", "Ulmus");
        loaded.emplace_back("Elm", "Ulmus");
    }
    EXPECT_EQ(FirstDifference(ReadData(), expected), -1);
    EXPECT_EQ(Reload(), loaded);
}

// In HeadNearTheEnd the head is at MAP_SIZE - 407 and its record at MAP_SIZE - 271. A node packed
// behind that would start at MAP_SIZE - 135 and end one byte past the mapped bytes.
INSTANTIATE_TEST_SUITE_P(Store, AppendToForeignChain,
                         ::testing::Values(ForeignChain{"HeadAt77Stride200", HEAD, 200, 2, DB_OK},
                                           ForeignChain{"HeadAt78", 78, STRIDE, 3, DB_OK},
                                           ForeignChain{"HeadAt300Dense", 300, NODE_USED, 2, DB_OK},
                                           ForeignChain{"HeadFarIn", 500000, 1000, 5, DB_OK},
                                           // The last node lies one byte too far for the next, even
                                           // packed behind it.
                                           ForeignChain{"HeadNearTheEnd",
                                                        MAP_SIZE - 3 * NODE_USED + 1, NODE_USED, 1,
                                                        DB_FULL}),
                         [](const auto& info) { return std::string(info.param.name); });

// Full only once every record lies packed: no node fits even after the
// store has made room.
TEST_F(StoreTest, FullDatabaseRefusesTheNextRecord)
{
    // One packed place is left. The last node is at 77 + 7,350 * 136 = 999,677, too near the end
    // for STRIDE, so the add has to fall back to NODE_USED.
    WriteData(MakeDatabase(NumberedRecords(DENSE_CAPACITY - 1), HEAD, NODE_USED));
    Open();
    // Named as NumberedRecords names its 7,351st record, so the final comparison can use that
    // list.
    ASSERT_EQ(AppendRecord("C7351", "S7351"), DB_OK);
    CloseDatabase();
    const Bytes full = ReadData();
    Open();
    EXPECT_EQ(AppendRecord("Extra", "Ultra"), DB_FULL);
    CloseDatabase();
    EXPECT_EQ(FirstDifference(ReadData(), full), -1);
    EXPECT_EQ(Reload(), NumberedRecords(DENSE_CAPACITY));
}

// Nodes packed as tightly as links allow: the longest chain a file can hold.
TEST_F(StoreTest, DenselyPackedChainLoadsEveryRecord)
{
    const Records expected = NumberedRecords(DENSE_CAPACITY);
    WriteData(MakeDatabase(expected, HEAD, NODE_USED));
    const Opened opened = Open();
    EXPECT_EQ(opened.status, DB_OK);
    EXPECT_EQ(opened.records, expected);
}

TEST_F(StoreTest, NamesNeverSpill)
{
    // Both names are longer than the 64-byte fields, so each must be cut to 63 bytes and a NUL.
    const std::string longCommon(99, 'c');
    const std::string longScientific(200, 's');
    Open();
    ASSERT_EQ(AppendRecord(longCommon.c_str(), longScientific.c_str()), DB_OK);
    // The second record gives the first a link that is not zero, which the check below can then
    // find damaged or intact.
    ASSERT_EQ(AppendRecord("after", "next"), DB_OK);
    CloseDatabase();
    const Bytes b = ReadData();
    const uint64_t node = RecordAt(1);
    EXPECT_EQ(b[node + COMMON_NAME + NAME_SIZE - 1], 0);
    EXPECT_EQ(b[node + SCIENTIFIC_NAME + NAME_SIZE - 1], 0);
    EXPECT_EQ(Get32(b, node + LINK), STRIDE); // the link, after the names, is intact
    // The unused gap up to the next node must still be zero. ASSERT stops at the first bad byte
    // instead of reporting thousands.
    for (uint64_t i = node + NODE_USED; i < node + STRIDE; ++i)
        ASSERT_EQ(b[i], 0) << "at " << i;
    EXPECT_EQ(Reload(), (Records{{longCommon.substr(0, 63), longScientific.substr(0, 63)},
                                 {"after", "next"}}));
}

TEST_F(StoreTest, UnterminatedFieldsLoadAsTheirFirst63Bytes)
{
    Bytes b = MakeDatabase({{"x", "y"}});
    const uint64_t node = RecordAt(1);
    // Fills both name fields with no NUL between them. The second starts with 'M' (64 % 26 = 12),
    // so a load that ran on from the first field, or began at the wrong place, would give a
    // different string.
    for (uint32_t i = 0; i < 2 * NAME_SIZE; ++i)
        b[node + COMMON_NAME + i] = (unsigned char)('A' + i % 26);
    WriteData(b);
    const Opened opened = Open();
    EXPECT_EQ(opened.status, DB_OK);
    // Must hold before records[0] is read below.
    ASSERT_EQ(opened.records.size(), 1u);
    EXPECT_EQ(opened.records[0].first,
              std::string((const char*)&b[node + COMMON_NAME], NAME_SIZE - 1));
    EXPECT_EQ(opened.records[0].second,
              std::string((const char*)&b[node + SCIENTIFIC_NAME], NAME_SIZE - 1));
}

struct DamagedCase {
    const char* name;
    std::function<Bytes()> make;
};

void PrintTo(const DamagedCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppendToDamagedChain : public StoreTest, public ::testing::WithParamInterface<DamagedCase> {};

// A record added behind damage would be reported stored and never load.
TEST_P(AppendToDamagedChain, IsRefusedAndLeavesTheFile)
{
    WriteData(GetParam().make());
    EXPECT_EQ(Open().status, DB_CORRUPT);
    CloseDatabase();
    // Read after one open and close, so anything the open itself changes, such as the length, is
    // already in it and only the add is judged.
    const Bytes before = ReadData();
    Open();
    EXPECT_EQ(AppendRecord("Yew", "Taxus"), DB_CORRUPT);
    CloseDatabase();
    EXPECT_EQ(FirstDifference(ReadData(), before), -1);
}

// HeadOutside puts the head inside the header. LinkOutside leads 1,088,000 bytes on, past the
// mapped bytes, and LinkOverlaps would start the next node one byte into record 3.
INSTANTIATE_TEST_SUITE_P(
    Store, AppendToDamagedChain,
    ::testing::Values(DamagedCase{"HeadNotInUse", [] { return HeadOnly(HEAD, 0, STRIDE); }},
                      DamagedCase{"HeadOutside", [] { return HeadOnly(12, 1, 0); }},
                      DamagedCase{"LinkOutside", [] { return ThreeRecordsThenLink(136 * 8000); }},
                      DamagedCase{"LinkOverlaps", [] { return ThreeRecordsThenLink(1); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The records of a broken chain behind the rewritten header are still
// there for salvage; an add would write its node over the first of them.
TEST_F(StoreTest, RewrittenHeaderOverABrokenChainRefusesTheAdd)
{
    Bytes b = BadMagic(ThreeRecordsThenLink(MAP_SIZE), "junk");
    WriteData(b);
    EXPECT_EQ(Open().status, DB_NOT_A_DATABASE);
    CloseDatabase();
    // Taken once the header has been rewritten, so it holds the fresh header over the old chain.
    const Bytes before = ReadData();
    // The fresh header leads to no node, so this open finds an empty list and no fault; the old
    // chain is only noticed when an add needs the place at 77.
    ASSERT_EQ(Open().status, DB_OK);
    EXPECT_EQ(AppendRecord("Yew", "Taxus"), DB_OLD_CHAIN_DAMAGED);
    CloseDatabase();
    EXPECT_EQ(FirstDifference(ReadData(), before), -1);
}

// The list is empty after the rewrite, but the add finds the whole chain still at 77 and goes
// behind its last record. The three old records therefore come back together with the new one.
TEST_F(StoreTest, RewrittenHeaderKeepsAnIntactChainAt77)
{
    const Bytes b = BadMagic(MakeDatabase(kThree), "junk");
    WriteData(b);
    EXPECT_EQ(Open().status, DB_NOT_A_DATABASE);
    ASSERT_EQ(AppendRecord("C4", "S4"), DB_OK);
    EXPECT_EQ(Reload(), NumberedRecords(4));
}

// Only the links decide what lies behind a header that leads nowhere, so
// a head that lost its inUse does not let an add write over the chain.
TEST_F(StoreTest, RewrittenHeaderOverAHeadNotInUseKeepsTheChain)
{
    Bytes b = HeadInUse(BadMagic(MakeDatabase(kThree), "junk"), 0);
    WriteData(b);
    EXPECT_EQ(Open().status, DB_NOT_A_DATABASE);
    ASSERT_EQ(AppendRecord("C4", "S4"), DB_OK);
    // A head not in use is refused as DB_CORRUPT at an open, so a clean reload also shows that the
    // add marked it in use again.
    EXPECT_EQ(Reload(), NumberedRecords(4));
}

TEST_F(StoreTest, UnopenableFileIsReportedAndTakesNoRecord)
{
    EXPECT_EQ(AppendRecord("Box", "Buxus"), DB_NOT_OPENED); // before any open
    // A folder under the file's name cannot be opened as a file, which makes the open fail on
    // every platform.
    std::filesystem::create_directory(DB_FILE_NAME);
    const Opened opened = Open();
    EXPECT_EQ(opened.status, DB_NOT_OPENED);
    EXPECT_TRUE(opened.records.empty());
    EXPECT_EQ(pDbView, nullptr);
    EXPECT_EQ(AppendRecord("Box", "Buxus"), DB_NOT_OPENED);
    CloseDatabase();
    // Neither the failed open nor the close may remove or replace what has the name.
    EXPECT_TRUE(std::filesystem::is_directory(DB_FILE_NAME));
}

} // namespace
