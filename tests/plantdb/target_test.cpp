// TARGET, for salvage and import alike: never one that exists, a clear
// refusal where none can be made, and never a partial file, even when the
// process is killed.
#include <gtest/gtest.h>

#include <chrono>

#include "database.h"
#include "platform/files.h"
#include "plantdb.h"
#include "plantdb_fixture.h"
#include "spawn.h"

namespace fs = std::filesystem;
using namespace image;

// The two commands that write TARGET, each with a good source.
static std::vector<std::vector<std::string>> Writers(const std::string& target)
{
    WriteFileBytes("src.db", MakeDatabase(NumberedRecords(2)));
    WriteText("in", "C1\tS1\n");
    return {{"salvage", "src.db", target}, {"import", "in", target}};
}

TEST_F(PlantDbTest, TargetThatExistsIsLeftAsItIs)
{
    const Bytes old = {'o', 'l', 'd'};
    for (const bool folder : {false, true}) {
        if (folder)
            fs::create_directory("t.db");
        else
            WriteFileBytes("t.db", old);
        for (const std::vector<std::string>& args : Writers("t.db")) {
            SCOPED_TRACE(args[0] + (folder ? " over a folder" : " over a file"));
            const RunResult r = Run(args);
            EXPECT_EQ(r.code, OUTCOME_CANNOT_CREATE);
            EXPECT_EQ(r.err, "plantdb: t.db exists; plantdb writes only new files\n");
            EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"in", "src.db", "t.db"}));
            if (!folder) {
                EXPECT_TRUE(ReadFileBytes("t.db") == old);
            }
        }
        fs::remove("t.db");
    }
}

TEST_F(PlantDbTest, TargetThatCannotBeCreatedIsRefused)
{
    for (const std::string target : {"missing/t.db", "src.db/t.db"}) {
        for (const std::vector<std::string>& args : Writers(target)) {
            SCOPED_TRACE(args[0] + " to " + target);
            const RunResult r = Run(args);
            EXPECT_EQ(r.code, OUTCOME_CANNOT_CREATE);
            EXPECT_EQ(r.err, "plantdb: cannot create " + target + ": No such file or directory\n");
            EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"in", "src.db"}));
        }
    }
}

// The look before the run can be overtaken by another writer of the same
// name; the move into place must then still refuse to replace it.
TEST_F(PlantDbTest, MoveIntoPlaceNeverReplaces)
{
    const Bytes old = {'o', 'l', 'd'};
    const Bytes bytes = {1, 2, 3, 4};
    WriteFileBytes("t.db", old);
    FileError error = {PROBLEM_NONE, ""};
    EXPECT_EQ(PlaceNewFile("t.db", bytes.data(), bytes.size(), &error), PLACE_EXISTS);
    EXPECT_TRUE(ReadFileBytes("t.db") == old);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"t.db"});

    EXPECT_EQ(PlaceNewFile("u.db", bytes.data(), bytes.size(), &error), PLACE_DONE);
    EXPECT_TRUE(ReadFileBytes("u.db") == bytes);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"t.db", "u.db"}));
}

// What the flush of the new file saw, through the platform's table.
static struct {
    int calls;
    bool targetExisted; // TARGET had its name when a flush was made
    bool fail;          // the flush reports a failure
    bool (*real)(intptr_t handle);
} gFlushes;

static bool WatchedFlush(intptr_t handle)
{
    gFlushes.calls++;
    gFlushes.targetExisted = gFlushes.targetExisted || fs::exists("t.db");
    return !gFlushes.fail && gFlushes.real(handle);
}

// The bytes reach the disk before the name does: a power cut just after
// the move must not leave a TARGET whose name is there and whose bytes are
// not. A flush that fails leaves no TARGET and no temporary file.
TEST_F(PlantDbTest, NewFileIsFlushedBeforeItGetsItsName)
{
    const PlaceCalls saved = gPlaceCalls;
    gFlushes = {0, false, false, saved.flushFile};
    gPlaceCalls.flushFile = WatchedFlush;
    WriteFileBytes("src.db", MakeDatabase(NumberedRecords(2)));

    const RunResult placed = Run({"salvage", "src.db", "t.db"});
    EXPECT_EQ(placed.code, OUTCOME_SOUND);
    EXPECT_EQ(gFlushes.calls, 1);
    EXPECT_FALSE(gFlushes.targetExisted);
    EXPECT_TRUE(ReadFileBytes("t.db") == ExpectedDatabase(NumberedRecords(2)));

    fs::remove("t.db");
    gFlushes.fail = true;
    const RunResult failed = Run({"salvage", "src.db", "t.db"});
    gPlaceCalls = saved;
    EXPECT_EQ(failed.code, OUTCOME_IO_ERROR);
    EXPECT_EQ(failed.err.rfind("plantdb: cannot write t.db: ", 0), 0u) << failed.err;
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"src.db"});
}

// Kills salvage at moments spread over its whole run, from its start to
// after its end, so that some kills fall while TARGET is being written.
TEST_F(PlantDbTest, KilledSalvageLeavesNoTargetOrAWholeOne)
{
    const Records records = NumberedRecords(CAPACITY);
    const Bytes expected = ExpectedDatabase(records);
    WriteFileBytes("src.db", MakeDatabase(records, HEAD, NODE_USED));

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunExe({"salvage", "src.db", "t.db"}).code, OUTCOME_SOUND);
    const long runMicroseconds = long(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
    ASSERT_TRUE(ReadFileBytes("t.db") == expected);

    const int kills = 30;
    int whole = 0;
    int temporaries = 0; // kills that fell while the new file was written
    for (int i = 0; i <= kills; i++) {
        for (const std::string& name : FolderEntries()) {
            temporaries += name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
            if (name != "src.db")
                fs::remove(name);
        }
        const long delay = runMicroseconds * i * 5 / (kills * 4);
        const Invocation run = {
            PlantDbExe().u8string(),           {"salvage", "src.db", "t.db"},
            folder_.Path().u8string(),         "",
            (folder_ / "kill.out").u8string(), (folder_ / "kill.err").u8string()};
        KillProgramAfter(run, delay);
        SCOPED_TRACE("killed after " + std::to_string(delay) + " us");
        if (fs::exists("t.db")) {
            EXPECT_TRUE(ReadFileBytes("t.db") == expected);
            whole++;
        }
    }
    RecordProperty("whole_targets", whole);
    RecordProperty("left_temporaries", temporaries);
}
