// A process killed during an append leaves the bytes of the steps before
// the kill. The append's order is what keeps such a file sound: the new
// node is filled, then the last node is marked in use, then linked to the
// new one, and on a database that was empty by its header firstNode is set
// last. Each step must leave exactly its own bytes, and every file a kill
// can leave must load as the old chain or the new one and take the next
// record.
#include <functional>

#include "append_model.h"
#include "store_fixture.h"

using namespace image;

namespace {

struct StepCase {
    const char* name;
    std::function<Bytes()> make; // the file before the open; empty: no file
    uint64_t last;               // the node the new one is linked behind
    Records before;              // what loads before the append
    Records chain;               // what the chain the append continues holds
};

void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

Records Plus(Records records, const Record& added)
{
    records.push_back(added);
    return records;
}

const Record kNew("New", "Nova");

class AppendStoppedAfterEachStep : public StoreTest,
                                   public ::testing::WithParamInterface<StepCase> {};

TEST_P(AppendStoppedAfterEachStep, LeavesItsOwnBytesAndASoundFile)
{
    const StepCase& c = GetParam();
    const Bytes file = c.make();
    if (!file.empty())
        WriteData(file);
    const Opened opened = Open();
    ASSERT_EQ(opened.status, DB_OK);
    ASSERT_EQ(opened.records, c.before);
    const Bytes before(pDbView, pDbView + MAP_SIZE);
    AppendWrites append;
    append.steps = {STEP_NODE_FILLED, STEP_LAST_IN_USE, STEP_LINKED};
    if (Get32(before, FIRST_NODE) == 0)
        append.steps.push_back(STEP_HEADER_SET);
    append.last = c.last;
    append.node = c.last + STRIDE;
    append.commonName = kNew.first;
    append.scientificName = kNew.second;
    const int steps = int(append.steps.size());

    RecordAppendSteps();
    ASSERT_EQ(AppendRecord(kNew.first.c_str(), kNew.second.c_str()), DB_OK);
    pAppendStepHook = nullptr;
    CloseDatabase();
    const std::vector<Bytes> snapshots = StepLog().images;
    const Records after = Plus(c.chain, kNew);
    ASSERT_EQ(StepLog().steps, append.steps);
    EXPECT_EQ(FirstDifference(ReadData(), snapshots.back()), -1) << "the last step is the file";

    for (int step = 1; step <= steps; ++step) {
        SCOPED_TRACE("stopped after step " + std::to_string(step));
        const Bytes& left = snapshots[step - 1];
        EXPECT_EQ(FirstDifference(left, AfterAppendSteps(before, append, size_t(step))), -1);

        WriteData(left);
        const Records loaded = Reload();
        EXPECT_TRUE(loaded == c.before || loaded == after);
        EXPECT_EQ(loaded == after, step == steps) << "the record shows only once published";

        ASSERT_EQ(Open().status, DB_OK);
        ASSERT_EQ(AppendRecord("Next", "Proxima"), DB_OK);
        const Records next = Reload();
        EXPECT_TRUE(next == Plus(c.chain, {"Next", "Proxima"}) ||
                    next == Plus(after, {"Next", "Proxima"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Store, AppendStoppedAfterEachStep,
    ::testing::Values(StepCase{"NewFile", [] { return Bytes(); }, HEAD, {}, {}},
                      StepCase{"OneRecord", [] { return MakeDatabase(NumberedRecords(1)); },
                               RecordAt(1), NumberedRecords(1), NumberedRecords(1)},
                      StepCase{"TwoRecords", [] { return MakeDatabase(NumberedRecords(2)); },
                               RecordAt(2), NumberedRecords(2), NumberedRecords(2)},
                      // Only the head's inUse counts when loading, so a foreign last node
                      // that is not in use loads, and the append marks it.
                      StepCase{"ForeignLastNotInUse",
                               [] {
                                   Bytes b = MakeDatabase(NumberedRecords(2), 300, NODE_USED);
                                   Put32(b, RecordAt(2, 300, NODE_USED) + IN_USE, 0);
                                   return b;
                               },
                               RecordAt(2, 300, NODE_USED), NumberedRecords(2), NumberedRecords(2)},
                      // A header that says empty over a sound chain at 77: the chain is
                      // continued and shows again once firstNode is set.
                      StepCase{"EmptyHeaderOverSoundChain",
                               [] {
                                   Bytes b = MakeDatabase(NumberedRecords(2));
                                   Put32(b, FIRST_NODE, 0);
                                   return b;
                               },
                               RecordAt(2),
                               {},
                               NumberedRecords(2)},
                      // The chain was cut short behind the second record, and the new
                      // node lands on the third one's longer names: each stored name
                      // must end in its own NUL.
                      StepCase{"OverOlderLongerNames",
                               [] {
                                   Bytes b =
                                       MakeDatabase({{"C1", "S1"},
                                                     {"C2", "S2"},
                                                     {"An older common name", "Nomen vetus"}});
                                   Put32(b, RecordAt(2) + LINK, 0);
                                   return b;
                               },
                               RecordAt(2), NumberedRecords(2), NumberedRecords(2)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
