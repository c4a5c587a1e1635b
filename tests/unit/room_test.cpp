// Room made in place. Where the next node would end past the mapped
// bytes, the nodes after the chain's packed front are copied 136 bytes
// apart right behind it and published by one link write, and the add goes
// on behind the last copy. Each start state is checked byte for byte
// against the layout as the tests describe it, a kill after each step
// must leave every old record, and a layout with no gap for the copies or
// a damaged chain must be refused without a byte written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "append_model.h"
#include "db_image.h"
#include "image.h"
#include "store_fixture.h"

using namespace image;

namespace {

Records Load(const Bytes& b)
{
    DbStatus status = DB_OK;
    const Records r = LoadImageRecords(b, &status);
    EXPECT_EQ(status, DB_OK);
    return r;
}

struct RoomCase {
    const char* name;
    std::function<Bytes()> make;
    size_t records;
    DbStatus status;
    // Where the status is DB_OK: what the add writes, by the layout.
    std::function<AppendWrites()> writes;
};

void PrintTo(const RoomCase& c, std::ostream* os)
{
    *os << c.name;
}

const Record kNew("Rowan", "Sorbus aucuparia");

// Moving the nodes after `front`, `moved` of them lying `at(k)`, and adding
// STRIDE (or NODE_USED, where that does not fit) behind the last copy.
AppendWrites RoomThenAdd(uint64_t front, const std::vector<uint64_t>& moved)
{
    AppendWrites w;
    w.steps = {STEP_ROOM_COPIED, STEP_ROOM_PUBLISHED, STEP_NODE_FILLED, STEP_LAST_IN_USE,
               STEP_LINKED};
    w.front = front;
    w.moved = moved;
    w.last = front + NODE_USED * moved.size();
    w.node = w.last + STRIDE;
    w.commonName = kNew.first;
    w.scientificName = kNew.second;
    return w;
}

std::vector<uint64_t> Spread(uint64_t after, size_t count)
{
    std::vector<uint64_t> nodes;
    for (size_t k = 1; k <= count; ++k)
        nodes.push_back(after + uint64_t(STRIDE) * k);
    return nodes;
}

class MakeRoom : public ::testing::TestWithParam<RoomCase> {};

TEST_P(MakeRoom, MovesOnlyWhatItMayAndKeepsEveryRecord)
{
    const RoomCase& c = GetParam();
    const Bytes before = c.make();
    Bytes b = before;
    RecordAppendSteps();
    const std::vector<Bytes>& killed = StepLog().images;
    const std::vector<int>& steps = StepLog().steps;
    const DbStatus status = AppendImageRecord(b.data(), kNew.first.c_str(), kNew.second.c_str());
    pAppendStepHook = nullptr;
    ASSERT_EQ(status, c.status);
    if (status != DB_OK) {
        EXPECT_EQ(FirstDifference(b, before), -1) << "a refused add wrote";
        EXPECT_TRUE(steps.empty());
        return;
    }
    const AppendWrites w = c.writes();
    EXPECT_EQ(steps, w.steps);
    EXPECT_EQ(FirstDifference(b, AfterAppendSteps(before, w, w.steps.size())), -1);
    // The same, as bytes a reader of the format sees.
    if (!w.moved.empty()) {
        EXPECT_EQ(Get32(b, w.front + LINK), NODE_USED) << "the publishing link";
        for (size_t i = 0; i < w.moved.size(); ++i) {
            const uint64_t copy = w.front + NODE_USED * (i + 1);
            EXPECT_EQ(GetName(b, copy + COMMON_NAME), GetName(before, w.moved[i] + COMMON_NAME));
            EXPECT_EQ(Get32(b, copy + LINK), i + 1 < w.moved.size() ? NODE_USED : w.node - copy);
        }
    }
    EXPECT_EQ(GetName(b, w.node + COMMON_NAME), kNew.first);

    Records old = Load(before);
    ASSERT_EQ(old.size(), c.records);
    Records added = old;
    added.push_back(kNew);
    EXPECT_EQ(Load(b), added);

    for (size_t i = 0; i < killed.size(); ++i) {
        SCOPED_TRACE("killed after step " + std::to_string(steps[i]));
        const Records loaded = Load(killed[i]);
        EXPECT_EQ(loaded, steps[i] == STEP_LINKED ? added : old);
        Bytes next = killed[i];
        const DbStatus again = AppendImageRecord(next.data(), "Next", "Proxima");
        if (loaded.size() == DENSE_CAPACITY) {
            EXPECT_EQ(again, DB_FULL);
            continue;
        }
        ASSERT_EQ(again, DB_OK);
        Records expected = loaded;
        expected.emplace_back("Next", "Proxima");
        EXPECT_EQ(Load(next), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Store, MakeRoom,
    ::testing::Values(
        // The 60 of the program's layout packed behind the head, at 213 up
        // to 8,373, then the new node 16,528 bytes after the last copy.
        RoomCase{"Full", [] { return MakeDatabase(NumberedRecords(CAPACITY)); }, CAPACITY, DB_OK,
                 [] { return RoomThenAdd(HEAD, Spread(HEAD, CAPACITY)); }},
        // The tail that filled again behind a packed front: 59 more moved.
        RoomCase{"PackedFrontFullAgain",
                 [] { return MakePackedThenSpread(NumberedRecords(CAPACITY + 59), CAPACITY); },
                 CAPACITY + 59, DB_OK,
                 [] {
                     const uint64_t front = HEAD + uint64_t(NODE_USED) * CAPACITY;
                     return RoomThenAdd(front, Spread(front, 59));
                 }},
        // Nothing to move: the new node 136 bytes after the last.
        RoomCase{"PackedOneShort",
                 [] { return MakeDatabase(NumberedRecords(DENSE_CAPACITY - 1), HEAD, NODE_USED); },
                 DENSE_CAPACITY - 1, DB_OK,
                 [] {
                     AppendWrites w;
                     w.steps = {STEP_NODE_FILLED, STEP_LAST_IN_USE, STEP_LINKED};
                     w.last = RecordAt(DENSE_CAPACITY - 1, HEAD, NODE_USED);
                     w.node = w.last + NODE_USED;
                     w.commonName = kNew.first;
                     w.scientificName = kNew.second;
                     return w;
                 }},
        RoomCase{"PackedToTheEnd",
                 [] { return MakeDatabase(NumberedRecords(DENSE_CAPACITY), HEAD, NODE_USED); },
                 DENSE_CAPACITY, DB_FULL, nullptr},
        // Another program's 200-byte stride leaves no gap after the head.
        RoomCase{"ForeignStride200",
                 [] {
                     return MakeDatabase(NumberedRecords((MAP_SIZE - NODE_USED - HEAD) / 200), HEAD,
                                         200);
                 },
                 (MAP_SIZE - NODE_USED - HEAD) / 200, DB_FULL_LAYOUT, nullptr},
        RoomCase{"DamagedLinkInTheTail",
                 [] {
                     Bytes b = MakePackedThenSpread(NumberedRecords(CAPACITY + 59), CAPACITY);
                     Put32(b, HEAD + uint64_t(NODE_USED) * CAPACITY + uint64_t(STRIDE) * 30 + LINK,
                           MAP_SIZE);
                     return b;
                 },
                 CAPACITY + 30, DB_CORRUPT, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// What a person who keeps typing meets: a full file of the program's
// layout takes 7,291 more, in order, and then no more.
TEST(Store, FullFileTakesAddsUpToThePackedCapacity)
{
    Bytes b = MakeDatabase(NumberedRecords(CAPACITY));
    for (size_t k = CAPACITY + 1; k <= DENSE_CAPACITY; ++k) {
        const std::string common = "C" + std::to_string(k);
        const std::string scientific = "S" + std::to_string(k);
        ASSERT_EQ(AppendImageRecord(b.data(), common.c_str(), scientific.c_str()), DB_OK)
            << "add " << k;
    }
    const Bytes full = b;
    EXPECT_EQ(AppendImageRecord(b.data(), "Extra", "Ultra"), DB_FULL);
    EXPECT_EQ(FirstDifference(b, full), -1);
    EXPECT_EQ(Load(b), NumberedRecords(DENSE_CAPACITY));
}

} // namespace
