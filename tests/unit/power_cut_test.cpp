// A power cut during an add. The operating system writes a mapping's
// changed pages back in any order and at any time, and a page may reach
// the disk only in part, sector by sector; a flush is the one thing that
// makes the disk hold what memory holds. The simulated disk here keeps, for
// each page (or 512-byte sector), any of the versions memory held since
// the last flush that covered it. For each start state, every combination
// of those versions at every moment of one add must load to the old
// records, or to the old ones and the new one with both names whole; once
// the add has returned, only the latter. A file left so must take the next
// add as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "db_image.h"
#include "image.h"
#include "damaged_db.h"
#include "store_fixture.h"

using namespace image;

namespace {

// One moment of the add: what memory held then, and the range a flush made
// durable at that moment (none for a step of the append).
struct Moment {
    Bytes memory;
    uint64_t flushFrom = 0;
    uint64_t flushTo = 0;
};

struct Recording {
    const unsigned char* image = nullptr;
    std::vector<Moment> moments;
};

Recording* gRecording = nullptr;

bool RecordFlush(void* context, uint32_t offset, uint32_t length)
{
    Recording* r = static_cast<Recording*>(context);
    r->moments.push_back({Bytes(r->image, r->image + MAP_SIZE), offset, uint64_t(offset) + length});
    return true;
}

void RecordStep(const unsigned char* view, int)
{
    gRecording->moments.push_back({Bytes(view, view + MAP_SIZE), 0, 0});
}

// The versions of unit `u` the disk may hold when the power goes after
// moment `cut`: the one the last flush covering it made durable (the
// start, where none did) and every one memory held since, each once.
std::vector<const unsigned char*> Versions(const Recording& r, const Bytes& start, uint64_t u,
                                           uint64_t unit, size_t cut)
{
    size_t durable = 0; // 0: the start; i + 1: moment i
    for (size_t i = 0; i < cut; ++i)
        if (r.moments[i].flushTo > u * unit && r.moments[i].flushFrom < (u + 1) * unit)
            durable = i + 1;
    std::vector<const unsigned char*> versions;
    for (size_t i = durable; i <= cut; ++i) {
        const Bytes& b = i == 0 ? start : r.moments[i - 1].memory;
        const unsigned char* p = b.data() + u * unit;
        const bool seen =
            std::any_of(versions.begin(), versions.end(),
                        [&](const unsigned char* v) { return memcmp(v, p, unit) == 0; });
        if (!seen)
            versions.push_back(p);
    }
    return versions;
}

struct CutCase {
    const char* name;
    std::function<Bytes()> make;
    // What the add continues where the header hides it (firstNode 0); empty:
    // what loads.
    Records behind;
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.name;
}

Bytes NewFile()
{
    Bytes b(MAP_SIZE);
    InitialiseHeader(b.data());
    return b;
}

const Record kNew("Rose", "Rosa canina");
const Record kNext("Next", "Proxima");

class PowerCutDuringAnAdd : public ::testing::TestWithParam<CutCase> {
  protected:
    // Every disk the add can leave, at `unit` bytes a piece; the bytes a
    // second add then writes are checked on whole pages only, which is
    // enough to see a blank or cut record that took a place.
    void CheckEveryDisk(uint64_t unit, bool addAgain)
    {
        const Bytes start = GetParam().make();
        DbStatus status = DB_OK;
        const Records old = LoadImageRecords(start, &status);
        ASSERT_EQ(status, DB_OK);
        Records added = GetParam().behind.empty() ? old : GetParam().behind;
        added.push_back(kNew);

        Bytes memory = start;
        Recording recording;
        recording.image = memory.data();
        gRecording = &recording;
        pAppendStepHook = RecordStep;
        const DbFlusher flusher = {RecordFlush, &recording};
        const DbStatus appended =
            AppendImageRecord(memory.data(), kNew.first.c_str(), kNew.second.c_str(), &flusher);
        pAppendStepHook = nullptr;
        gRecording = nullptr;
        ASSERT_EQ(appended, DB_OK);
        ASSERT_FALSE(recording.moments.empty());

        std::vector<uint64_t> changed;
        for (uint64_t u = 0; u < (MAP_SIZE + unit - 1) / unit; ++u) {
            const uint64_t length = std::min<uint64_t>(unit, MAP_SIZE - u * unit);
            for (const Moment& m : recording.moments)
                if (memcmp(m.memory.data() + u * unit, start.data() + u * unit, length) != 0) {
                    changed.push_back(u);
                    break;
                }
        }

        size_t disks = 0;
        for (size_t cut = 0; cut <= recording.moments.size(); ++cut) {
            std::vector<std::vector<const unsigned char*>> versions;
            for (const uint64_t u : changed)
                versions.push_back(Versions(recording, start, u, unit, cut));
            std::vector<size_t> pick(changed.size(), 0);
            Bytes disk = start;
            for (;;) {
                for (size_t i = 0; i < changed.size(); ++i) {
                    const uint64_t at = changed[i] * unit;
                    memcpy(disk.data() + at, versions[i][pick[i]],
                           std::min<uint64_t>(unit, MAP_SIZE - at));
                }
                ++disks;
                const Records loaded = LoadImageRecords(disk, &status);
                const bool returned = cut == recording.moments.size();
                SCOPED_TRACE("power cut after moment " + std::to_string(cut) + " of " +
                             std::to_string(recording.moments.size()));
                EXPECT_EQ(status, DB_OK);
                if (returned)
                    EXPECT_EQ(loaded, added) << "an add that returned is not on the disk";
                else
                    EXPECT_TRUE(loaded == old || loaded == added)
                        << loaded.size() << " records"
                        << (loaded.empty() ? std::string()
                                           : ", the last \"" + loaded.back().first + "\" / \"" +
                                                 loaded.back().second + "\"");
                if (addAgain && (loaded == old || loaded == added)) {
                    Bytes again = disk;
                    EXPECT_EQ(
                        AppendImageRecord(again.data(), kNext.first.c_str(), kNext.second.c_str()),
                        DB_OK);
                    // Behind a header that says empty (a first add cut before
                    // firstNode reached the disk), the next add takes up the
                    // chain there, with the cut add's record where its node
                    // is whole: it was typed.
                    const bool hidden = Get32(disk, FIRST_NODE) == 0;
                    Records expected = loaded;
                    expected.push_back(kNext);
                    Records behind = GetParam().behind;
                    behind.push_back(kNext);
                    Records takenUp = added;
                    takenUp.push_back(kNext);
                    const Records next = LoadImageRecords(again, &status);
                    EXPECT_TRUE(next == expected || (hidden && (next == behind || next == takenUp)))
                        << "the next add after the cut: " << next.size() << " records";
                }
                if (HasFailure())
                    return;
                size_t i = 0;
                while (i < pick.size() && ++pick[i] == versions[i].size())
                    pick[i++] = 0;
                if (i == pick.size())
                    break;
            }
        }
        RecordProperty("disks", int(disks));
    }
};

TEST_P(PowerCutDuringAnAdd, LeavesTheOldRecordsOrTheNewOneWholeInPages)
{
    CheckEveryDisk(4096, true);
}

TEST_P(PowerCutDuringAnAdd, LeavesTheOldRecordsOrTheNewOneWholeInSectors)
{
    CheckEveryDisk(512, false);
}

// 26 and 54 records: the 27th and 55th node cross a page boundary. The
// full files make room before they add.
INSTANTIATE_TEST_SUITE_P(
    Store, PowerCutDuringAnAdd,
    ::testing::Values(
        CutCase{"NewFile", NewFile, {}}, CutCase{"Empty", [] { return MakeDatabase({}); }, {}},
        CutCase{"OneRecord", [] { return MakeDatabase(NumberedRecords(1)); }, {}},
        CutCase{"TwoRecords", [] { return MakeDatabase(NumberedRecords(2)); }, {}},
        CutCase{"Records26", [] { return MakeDatabase(NumberedRecords(26)); }, {}},
        CutCase{"Records27", [] { return MakeDatabase(NumberedRecords(27)); }, {}},
        CutCase{"Records54", [] { return MakeDatabase(NumberedRecords(54)); }, {}},
        CutCase{"Records55", [] { return MakeDatabase(NumberedRecords(55)); }, {}},
        CutCase{"Records59", [] { return MakeDatabase(NumberedRecords(59)); }, {}},
        CutCase{
            "Packed500", [] { return MakeDatabase(NumberedRecords(500), HEAD, NODE_USED); }, {}},
        CutCase{"BehindRewrittenHeader",
                [] {
                    Bytes b = MakeDatabase(NumberedRecords(3));
                    Put32(b, FIRST_NODE, 0);
                    return b;
                },
                NumberedRecords(3)},
        // What a cut add left before the flushes: a link to a blank node.
        CutCase{"AfterAnUnfinishedAdd",
                [] { return UnfinishedAdd(MakeDatabase(NumberedRecords(2)), 2); },
                {}},
        CutCase{"FullMakesRoom", [] { return MakeDatabase(NumberedRecords(CAPACITY)); }, {}},
        CutCase{"PackedThenFullMakesRoom",
                [] { return MakePackedThenSpread(NumberedRecords(CAPACITY + 59), CAPACITY); },
                {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A flush that fails (a removed stick, an I/O error) ends the add at once
// with DB_NOT_SAVED: nothing is written after it, so that no link comes to
// point at bytes the medium may not hold.
struct FailingFlush {
    const unsigned char* image;
    int failAt; // the call that fails, from 1
    int calls;
    Bytes atFailure;
};

bool FlushThatFails(void* context, uint32_t, uint32_t)
{
    FailingFlush* f = static_cast<FailingFlush*>(context);
    if (++f->calls != f->failAt)
        return true;
    f->atFailure.assign(f->image, f->image + MAP_SIZE);
    return false;
}

TEST(PowerCut, AFailedFlushEndsTheAddAtOnce)
{
    const std::function<Bytes()> starts[] = {
        NewFile,
        [] { return MakeDatabase(NumberedRecords(2)); },
        [] { return MakeDatabase(NumberedRecords(CAPACITY)); },
    };
    for (const auto& make : starts) {
        const Bytes start = make();
        DbStatus status = DB_OK;
        const Records old = LoadImageRecords(start, &status);
        for (int failAt = 1;; ++failAt) {
            SCOPED_TRACE("flush " + std::to_string(failAt) + " fails, after " +
                         std::to_string(old.size()) + " records");
            Bytes b = start;
            FailingFlush failing = {b.data(), failAt, 0, {}};
            const DbFlusher flusher = {FlushThatFails, &failing};
            const DbStatus appended =
                AppendImageRecord(b.data(), kNew.first.c_str(), kNew.second.c_str(), &flusher);
            if (failing.calls < failAt) {
                EXPECT_EQ(appended, DB_OK);
                EXPECT_GE(failAt, 3) << "an add flushes its node and its link";
                break;
            }
            EXPECT_EQ(appended, DB_NOT_SAVED);
            EXPECT_EQ(failing.calls, failAt) << "flushed again after a failure";
            EXPECT_EQ(FirstDifference(b, failing.atFailure), -1) << "wrote after a failure";
            Records added = old;
            added.push_back(kNew);
            const Records loaded = LoadImageRecords(b, &status);
            EXPECT_TRUE(loaded == old || loaded == added);
        }
    }
}

} // namespace
