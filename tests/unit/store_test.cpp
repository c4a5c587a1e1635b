/*
 * Tests the record store both by what it loads and reports and by the bytes it leaves in Data.txt.
 * A test typically opens the store on a new or crafted file, appends, closes, and then compares
 * the file or loads it again. The file holds a chain: byte 8 of a 77-byte header gives the offset
 * of a head node, and a node's link counts the bytes from that node to the next, with 0 at the
 * end. The store has to be closed before a test touches the file directly, since an open store
 * holds it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "database.h"
#include "db_file.h"
#include "platform.h"

namespace fs = std::filesystem;

// What the callbacks below gather. These are globals because the store takes plain function
// pointers, which cannot carry a test object along.
static Records gLoaded;
static std::vector<std::string> gMessages;
static std::vector<Bytes> gSnapshots;

static void CollectRecord(const char* commonName, const char* scientificName)
{
    gLoaded.emplace_back(commonName, scientificName);
}

static void CollectMessage(const char* text)
{
    gMessages.emplace_back(text);
}

// Copies the whole mapped view, because the append goes on changing it once the hook returns and a
// pointer would show only the final state. The step number is ignored: the order in gSnapshots
// gives it.
static void SnapshotView(int)
{
    gSnapshots.emplace_back(pDbView, pDbView + DB_MAP_SIZE);
}

// Every test runs in a folder of its own, where the store finds Data.txt.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // Names of parameterised tests contain slashes, which would make nested folders:
        // "Store/OpenStates" becomes "Store_OpenStates".
        for (char& c : name)
            if (!isalnum((unsigned char)c))
                c = '_';
        dir_ = fs::temp_directory_path() / ("kestova-" + name + "-" + std::to_string(rand()));
        // create_directories accepts a folder that already exists, so leftovers, a Data.txt above
        // all, have to go first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        oldDir_ = fs::current_path();
        fs::current_path(dir_);
        pShowDbMessage = CollectMessage;
        pAppendStepHook = nullptr;
        gLoaded.clear();
        gMessages.clear();
        gSnapshots.clear();
    }

    void TearDown() override
    {
        // Many tests have closed the database by now, so a second close must do nothing. It comes
        // first because Windows does not delete a file that is still mapped; for the same reason
        // the current folder is changed back before the removal.
        CloseDatabase();
        // A failed ASSERT leaves a test at once, possibly with its hook still set.
        pAppendStepHook = nullptr;
        fs::current_path(oldDir_);
        // With an error code the removal does not throw, so a folder that cannot be deleted does
        // not fail the test.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    static void WriteData(const Bytes& b)
    {
        // Dropping the old content matters where one test writes several files in turn. The stream
        // closes on return, so the bytes are in the file before the store opens it.
        std::ofstream out(DB_FILE_NAME, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }

    static Bytes ReadData()
    {
        std::ifstream in(DB_FILE_NAME, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // Opens Data.txt as the program does and returns what was loaded.
    static Records Open()
    {
        // CollectRecord only adds, so an earlier load would otherwise stay in front of this one.
        gLoaded.clear();
        OpenDatabase(CollectRecord);
        return gLoaded;
    }

    // Opens, loads and closes again, with messages of its own.
    static Records Reload()
    {
        CloseDatabase();
        // Whatever the store says during this extra load is dropped, and gMessages ends as it was
        // before the call.
        const auto messages = gMessages;
        Records r = Open();
        CloseDatabase();
        gMessages = messages;
        return r;
    }

    fs::path dir_;
    fs::path oldDir_;
};

static Bytes FreshHeaderOnly()
{
    return MakeDatabase({});
}

// True for the header of an empty database: no head node (0 at byte 8) and an identification text
// of 1 to 63 characters, whose wording is left open. `b` must hold at least 77 bytes; both callers
// check its size first.
static bool HeaderFreshlyWritten(const Bytes& b)
{
    const std::string idText(reinterpret_cast<const char*>(&b[12]));
    if (Get32(b, 0) != DB_MAGIC || Get32(b, 4) != 77 || Get32(b, 8) != 0)
        return false;
    if (idText.empty() || idText.size() > 63)
        return false;
    // From the text's end to byte 76 only zeros may follow, so remains of an older header are
    // noticed.
    for (size_t i = 12 + idText.size(); i < 77; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

TEST_F(StoreTest, NewFileIsCreatedGrownAndInitialised)
{
    EXPECT_TRUE(Open().empty());
    EXPECT_TRUE(gMessages.empty());
    CloseDatabase();
    const Bytes b = ReadData();
    ASSERT_EQ(b.size(), DB_MAP_SIZE);
    // Pins the magic as it lies in the file, byte by byte, without going through Get32.
    EXPECT_EQ(memcmp(b.data(), "tseK", 4), 0);
    EXPECT_TRUE(HeaderFreshlyWritten(b));
    for (size_t i = 77; i < b.size(); ++i)
        ASSERT_EQ(b[i], 0) << "at " << i;
}

// One file to open and what must come of it. `make` builds the bytes only when the test runs, and
// `messages` counts reports of corruption, the one text these cases may cause.
struct OpenCase {
    const char* name;
    std::function<Bytes()> make;
    Records loaded;
    int messages;
    bool headerRewritten; // otherwise the file must be unchanged (grown to size)
};

// A file with a header and at most the first 8 bytes of a head node; the names stay zero and so
// read as empty.
static Bytes WithHead(uint32_t firstNode, uint32_t inUse, uint32_t link)
{
    Bytes b(DB_MAP_SIZE);
    PutHeader(b, firstNode);
    // A head outside the file gets no node bytes. The sum is made in 32 bits: 0xFFFFFFF0 + 8 gives
    // 0xFFFFFFF8, which does not wrap and is well past the end.
    if (firstNode + 8 <= b.size()) {
        Put32(b, firstNode, inUse);
        Put32(b, firstNode + 4, link);
    }
    return b;
}

static Bytes ThreeRecordsThenLink(uint32_t thirdLink)
{
    Bytes b = MakeDatabase(NumberedRecords(3));
    // The head node is at 77 and record k at 77 + k * 16528, so the third record starts at 49661
    // and its link is at 49665.
    Put32(b, 77 + 3 * 16528 + 4, thirdLink);
    return b;
}

// Lets test names and failures show the case's name, not its bytes.
static void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

class OpenStates : public StoreTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenStates, LoadsWhatTheFileHolds)
{
    const OpenCase& c = GetParam();
    Bytes before = c.make();
    WriteData(before);
    EXPECT_EQ(Open(), c.loaded);
    EXPECT_EQ(gMessages.size(), size_t(c.messages));
    for (const auto& m : gMessages)
        EXPECT_EQ(m, DB_TEXT_CORRUPT);
    CloseDatabase();
    Bytes after = ReadData();
    // Opening grows a short file with zeros, which resize imitates; a longer file keeps its
    // length.
    before.resize(std::max<size_t>(before.size(), DB_MAP_SIZE));
    ASSERT_EQ(after.size(), before.size());
    if (c.headerRewritten) {
        EXPECT_TRUE(HeaderFreshlyWritten(after));
        // Only the 77 header bytes may be replaced. Old nodes behind them stay, and a later append
        // can pick them up again.
        EXPECT_TRUE(std::equal(after.begin() + 77, after.end(), before.begin() + 77));
    } else {
        EXPECT_TRUE(after == before);
    }
}

static const Records kThree = NumberedRecords(3);

// A node takes 136 bytes, so DB_MAP_SIZE - 136 is the last offset where one fits and DB_MAP_SIZE -
// 135 is one too far. A link other than 0 must be at least 136: 135 would lay the next node over
// the last byte of this one. A bad link still lets the records before it load, with one message,
// while a bad head loads nothing. A head whose link is 0 is itself loaded, as a record with empty
// names.
INSTANTIATE_TEST_SUITE_P(
    Store, OpenStates,
    ::testing::Values(
        OpenCase{"EmptyFile", [] { return Bytes(); }, {}, 0, true},
        OpenCase{"InitialisedEmpty", FreshHeaderOnly, {}, 0, false},
        OpenCase{"ThreeRecords", [] { return MakeDatabase(kThree); }, kThree, 0, false},
        OpenCase{"ZeroMagicWithLaterBytes",
                 [] {
                     Bytes b = MakeDatabase(kThree);
                     // A zero magic passes for a new file: the header is written without a
                     // message, and the three records behind it are not loaded.
                     Put32(b, 0, 0);
                     PutText(b, 20, "left over");
                     return b;
                 },
                 {},
                 0,
                 true},
        OpenCase{"BadMagic",
                 [] {
                     Bytes b = MakeDatabase(kThree);
                     // Any other wrong magic is treated alike, except that it is reported.
                     PutText(b, 0, "junk");
                     return b;
                 },
                 {},
                 1,
                 true},
        OpenCase{"HeadNotInUse", [] { return WithHead(77, 0, 16528); }, {}, 1, false},
        OpenCase{"HeadBelowHeader", [] { return WithHead(76, 1, 0); }, {}, 1, false},
        OpenCase{"HeadPastEnd", [] { return WithHead(DB_MAP_SIZE - 135, 1, 0); }, {}, 1, false},
        OpenCase{"HeadFarPastEnd", [] { return WithHead(0xFFFFFFF0u, 1, 0); }, {}, 1, false},
        OpenCase{"HeadInUseLinkZero", [] { return WithHead(77, 1, 0); }, {{"", ""}}, 0, false},
        OpenCase{"HeadAtLastPlace",
                 [] { return WithHead(DB_MAP_SIZE - 136, 1, 0); },
                 {{"", ""}},
                 0,
                 false},
        OpenCase{"LinkPastEnd", [] { return ThreeRecordsThenLink(DB_MAP_SIZE); }, kThree, 1, false},
        OpenCase{"LinkWrapsAround", [] { return ThreeRecordsThenLink(0xFFFFFFFFu); }, kThree, 1,
                 false},
        OpenCase{"LinkOverlapsNode", [] { return ThreeRecordsThenLink(135); }, kThree, 1, false},
        OpenCase{"LinkToLastPlace",
                 [] { return ThreeRecordsThenLink(DB_MAP_SIZE - 136 - (77 + 3 * 16528)); },
                 Records{kThree[0], kThree[1], kThree[2], {"", ""}}, 0, false},
        OpenCase{"LinkOneByteTooFar",
                 [] { return ThreeRecordsThenLink(DB_MAP_SIZE - 135 - (77 + 3 * 16528)); }, kThree,
                 1, false},
        OpenCase{"ForeignStrides",
                 [] {
                     // Links are followed as they stand: 300 + 136 = 436, then 436 + 5000 = 5436.
                     // The in-use value counts for the head alone, so Oak with 7 and Ash with 0
                     // both load.
                     Bytes b(DB_MAP_SIZE);
                     PutHeader(b, 300);
                     PutNode(b, 300, 1, 136, "", "");
                     PutNode(b, 436, 7, 5000, "Oak", "Quercus");
                     PutNode(b, 5436, 0, 0, "Ash", "Fraxinus");
                     return b;
                 },
                 Records{{"Oak", "Quercus"}, {"Ash", "Fraxinus"}}, 0, false},
        OpenCase{"LongerFileKept",
                 [] {
                     Bytes b = MakeDatabase(kThree);
                     b.resize(DB_MAP_SIZE + 4096, 0xAB);
                     return b;
                 },
                 kThree, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, AppendsWriteTheProgramsLayout)
{
    Open();
    Bytes expected = FreshHeaderOnly();
    CloseDatabase();
    expected = ReadData(); // keeps the store's own identification text

    OpenDatabase(CollectRecord);
    const Records added = {{"Rose", "Rosa"}, {"Fern", "Polypodiopsida"}, {"Moss", "Bryophyta"}};
    for (size_t k = 1; k <= added.size(); ++k) {
        ASSERT_TRUE(AppendRecord(added[k - 1].first.c_str(), added[k - 1].second.c_str()));
        Put32(expected, 8, 77);
        // The first append also creates the head node, whose link leads to the first record at 77
        // + 16528 = 16605.
        PutNode(expected, 77, 1, 16528, "", "");
        // From the second record on, the one before it must be linked. For k = 2 that is byte 77 +
        // 16528 + 4 = 16609; for k = 1 the head's link already does it.
        if (k > 1)
            Put32(expected, 77 + 16528 * (k - 1) + 4, 16528);
        PutNode(expected, 77 + 16528 * k, 1, 0, added[k - 1].first, added[k - 1].second);
        // Closing each time lets the bytes be read, and makes the next append start from a chain
        // found in the file.
        CloseDatabase();
        const Bytes actual = ReadData();
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
            ASSERT_EQ(actual[i], expected[i]) << "byte " << i << " after append " << k;
        OpenDatabase(CollectRecord);
    }
    EXPECT_TRUE(gMessages.empty());
    EXPECT_EQ(Reload(), added);
}

// Names are not keys, so a repeated pair is stored again. Nor do empty names end the chain; only a
// link of 0 does.
TEST_F(StoreTest, EmptyAndRepeatedNamesAreStored)
{
    Open();
    ASSERT_TRUE(AppendRecord("", ""));
    ASSERT_TRUE(AppendRecord("Ivy", "Hedera"));
    ASSERT_TRUE(AppendRecord("Ivy", "Hedera"));
    EXPECT_EQ(Reload(), (Records{{"", ""}, {"Ivy", "Hedera"}, {"Ivy", "Hedera"}}));
}

// The old last node at 277 was reached by a stride of 200, but the new one goes 16528 bytes behind
// it, to 16805.
TEST_F(StoreTest, AppendFollowsForeignStridesAndLinksWithItsOwn)
{
    Bytes b(DB_MAP_SIZE);
    PutHeader(b, 77);
    PutNode(b, 77, 1, 200, "", "");
    PutNode(b, 277, 1, 0, "Oak", "Quercus");
    WriteData(b);
    Open();
    ASSERT_TRUE(AppendRecord("Elm", "Ulmus"));
    CloseDatabase();
    const Bytes after = ReadData();
    EXPECT_EQ(Get32(after, 277 + 4), 16528u);
    EXPECT_EQ(Get32(after, 277 + 16528), 1u);
    EXPECT_EQ(Reload(), (Records{{"Oak", "Quercus"}, {"Elm", "Ulmus"}}));
}

// Record 60 starts at 77 + 60 * 16528 = 991757 and still fits; record 61 would start at 1008285.
// The refusal must leave the file byte for byte as it was.
TEST_F(StoreTest, FullDatabaseRefusesTheNextRecord)
{
    WriteData(MakeDatabase(NumberedRecords(59)));
    Open();
    ASSERT_TRUE(AppendRecord("C60", "S60"));
    CloseDatabase();
    const Bytes full = ReadData();
    Open();
    EXPECT_FALSE(AppendRecord("C61", "S61"));
    EXPECT_EQ(gMessages, std::vector<std::string>{DB_TEXT_FULL});
    CloseDatabase();
    EXPECT_TRUE(ReadData() == full);
    EXPECT_EQ(Reload(), NumberedRecords(60));
}

// Nodes packed as tightly as links allow: the longest chain a file can hold.
TEST_F(StoreTest, DenselyPackedChainLoadsEveryRecord)
{
    Bytes b(DB_MAP_SIZE);
    PutHeader(b, 77);
    Records expected;
    size_t node = 77;
    PutNode(b, node, 1, 136, "", "");
    while (node + 2 * 136 <= DB_MAP_SIZE) {
        node += 136;
        expected.emplace_back("C" + std::to_string(expected.size()), "S");
        // The loop goes on while one more whole node fits behind the current one. The last node
        // needs link 0, or the chain would run past the end and be reported.
        const bool last = node + 2 * 136 > DB_MAP_SIZE;
        PutNode(b, node, 1, last ? 0 : 136, expected.back().first, "S");
    }
    // The last of them starts at 77 + 7351 * 136 = 999813. The count guards the test itself
    // against a changed map size.
    ASSERT_EQ(expected.size(), 7351u);
    WriteData(b);
    EXPECT_EQ(Open(), expected);
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(StoreTest, NamesNeverSpill)
{
    const std::string longCommon(99, 'c');
    const std::string longScientific(200, 's');
    Open();
    ASSERT_TRUE(AppendRecord(longCommon.c_str(), longScientific.c_str()));
    ASSERT_TRUE(AppendRecord("after", "next"));
    CloseDatabase();
    const Bytes b = ReadData();
    const size_t node = 77 + 16528;
    // Each name has 64 bytes, the last of them for the NUL, so 63 characters of each long name
    // remain.
    EXPECT_EQ(b[node + 8 + 63], 0);
    EXPECT_EQ(Get32(b, node + 4), 16528u); // link written after the names
    // The stretch between the end of this node and the next one must stay zero, so an overlong
    // scientific name would show here.
    for (size_t i = node + 136; i < node + 16528; ++i)
        ASSERT_EQ(b[i], 0) << "at " << i;
    EXPECT_EQ(Reload(), (Records{{longCommon.substr(0, 63), longScientific.substr(0, 63)},
                                 {"after", "next"}}));
}

TEST_F(StoreTest, UnterminatedFieldsLoadAsTheirFirst63Bytes)
{
    Bytes b = MakeDatabase({{"x", "y"}});
    // Fills both name fields without a NUL. The scientific name starts at i = 64, with 'M' instead
    // of 'A', so a mix-up of the fields would be seen.
    for (size_t i = 0; i < 128; ++i)
        b[77 + 16528 + 8 + i] = (unsigned char)('A' + i % 26);
    WriteData(b);
    const Records r = Open();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].first, std::string((const char*)&b[77 + 16528 + 8], 63));
    EXPECT_EQ(r[0].second, std::string((const char*)&b[77 + 16528 + 72], 63));
    EXPECT_TRUE(gMessages.empty());
}

struct DamagedCase {
    const char* name;
    std::function<Bytes()> make;
};

static void PrintTo(const DamagedCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppendToDamagedChain : public StoreTest, public ::testing::WithParamInterface<DamagedCase> {};

// A record added behind damage would be reported stored and never load.
TEST_P(AppendToDamagedChain, IsRefusedAndLeavesTheFile)
{
    WriteData(GetParam().make());
    Open();
    gMessages.clear();
    // The first open and close let the store make whatever changes opening brings, so the
    // comparison at the end sees the append alone.
    CloseDatabase();
    const Bytes before = ReadData();
    Open();
    // Opening already reported the damage. Clearing that leaves the append to report it by itself.
    gMessages.clear();
    EXPECT_FALSE(AppendRecord("Yew", "Taxus"));
    EXPECT_EQ(gMessages, std::vector<std::string>{DB_TEXT_CORRUPT});
    CloseDatabase();
    EXPECT_TRUE(ReadData() == before);
}

INSTANTIATE_TEST_SUITE_P(
    Store, AppendToDamagedChain,
    ::testing::Values(DamagedCase{"HeadNotInUse", [] { return WithHead(77, 0, 16528); }},
                      DamagedCase{"HeadOutside", [] { return WithHead(12, 1, 0); }},
                      DamagedCase{"LinkOutside", [] { return ThreeRecordsThenLink(136 * 8000); }},
                      DamagedCase{"LinkOverlaps", [] { return ThreeRecordsThenLink(1); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, RewrittenHeaderStartsANewChainOverBrokenBytes)
{
    // Both header and chain are damaged here. The new header has no head, and the append may not
    // link behind the broken chain at 77, so it writes a new head node there and the old records
    // are gone.
    Bytes b = ThreeRecordsThenLink(DB_MAP_SIZE);
    PutText(b, 0, "junk");
    WriteData(b);
    Open();
    EXPECT_EQ(gMessages, std::vector<std::string>{DB_TEXT_CORRUPT});
    ASSERT_TRUE(AppendRecord("Yew", "Taxus"));
    CloseDatabase();
    const Bytes after = ReadData();
    EXPECT_EQ(Get32(after, 8), 77u);
    EXPECT_EQ(Get32(after, 77), 1u);
    EXPECT_EQ(Get32(after, 81), 16528u);
    EXPECT_EQ(Reload(), (Records{{"Yew", "Taxus"}}));
}

// Here the chain at 77 is whole, so although the open loads nothing, the append links the new
// record behind the old three and they come back.
TEST_F(StoreTest, RewrittenHeaderKeepsAnIntactChainAt77)
{
    Bytes b = MakeDatabase(kThree);
    PutText(b, 0, "junk");
    WriteData(b);
    Open();
    ASSERT_TRUE(AppendRecord("C4", "S4"));
    EXPECT_EQ(Reload(), NumberedRecords(4));
}

TEST_F(StoreTest, RewrittenHeaderOverAHeadNotInUseStartsANewChain)
{
    Bytes b = MakeDatabase(kThree);
    PutText(b, 0, "junk");
    // With the head's in-use value at 0 the nodes behind it no longer count, intact as their links
    // are.
    Put32(b, 77, 0);
    WriteData(b);
    Open();
    ASSERT_TRUE(AppendRecord("Yew", "Taxus"));
    EXPECT_EQ(Reload(), (Records{{"Yew", "Taxus"}}));
}

// A process killed during an append leaves the bytes of some step behind;
// each such file must load as the old chain or the new one and take the
// next record.
TEST_F(StoreTest, AppendStoppedAfterAnyStepLeavesASoundFile)
{
    for (size_t existing : {0, 1, 2}) {
        SCOPED_TRACE("records before: " + std::to_string(existing));
        const Records old = NumberedRecords(existing);
        Records grown = old;
        grown.emplace_back("New", "Nova");
        WriteData(MakeDatabase(old));
        Open();
        gSnapshots.clear();
        // Set for this one append only, so that gSnapshots holds its steps and nothing else.
        pAppendStepHook = SnapshotView;
        ASSERT_TRUE(AppendRecord("New", "Nova"));
        pAppendStepHook = nullptr;
        CloseDatabase();
        const auto snapshots = gSnapshots;
        // An append to an empty file passes one step more than one to an existing chain.
        ASSERT_EQ(snapshots.size(), existing == 0 ? 4u : 3u);
        for (size_t step = 0; step < snapshots.size(); ++step) {
            SCOPED_TRACE("stopped after step " + std::to_string(step + 1));
            WriteData(snapshots[step]);
            const Records loaded = Reload();
            EXPECT_TRUE(loaded == old || loaded == grown);
            EXPECT_TRUE(gMessages.empty());
            Open();
            // Loading alone is not enough: the half-finished state must also let the next append
            // find the right end of the chain.
            ASSERT_TRUE(AppendRecord("Next", "Proxima"));
            const Records after = Reload();
            ASSERT_FALSE(after.empty());
            EXPECT_EQ(after.back(), Record("Next", "Proxima"));
            EXPECT_TRUE(std::equal(old.begin(), old.end(), after.begin()));
            // An empty name would mean that a head node not yet linked to a record had been loaded
            // as one.
            for (const auto& r : after)
                EXPECT_FALSE(r.first.empty()) << "a record with an empty name appeared";
            EXPECT_TRUE(gMessages.empty());
        }
    }
}

TEST_F(StoreTest, SecondOpenerIsRefusedWhileTheFileIsHeld)
{
    Open();
    ASSERT_NE(pDbView, nullptr);
    // The refused second mapping must not disturb the first, which still takes a record
    // afterwards.
    EXPECT_EQ(MapDatabaseFile(DB_FILE_NAME), nullptr);
    ASSERT_TRUE(AppendRecord("Box", "Buxus"));
    EXPECT_EQ(Reload(), (Records{{"Box", "Buxus"}}));
}

TEST_F(StoreTest, UnopenableFileIsReportedAndTakesNoRecord)
{
    // A folder named like the data file cannot be opened as a file, which makes the open fail.
    fs::create_directory(DB_FILE_NAME);
    EXPECT_TRUE(Open().empty());
    EXPECT_EQ(pDbView, nullptr);
    EXPECT_FALSE(AppendRecord("Box", "Buxus"));
    // One message comes from the open and one from the append, which has no view to write to.
    EXPECT_EQ(gMessages, (std::vector<std::string>{DB_TEXT_NOT_OPENED, DB_TEXT_NOT_OPENED}));
    CloseDatabase();
    EXPECT_TRUE(fs::is_directory(DB_FILE_NAME));
}
