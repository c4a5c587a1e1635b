// What only a POSIX system has: FIFOs and links that lead nowhere.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "plantdb.h"
#include "plantdb_fixture.h"

// A FIFO would block a reader until a writer comes, and the Windows build
// cannot read one at all; both builds refuse it at once. This is the
// native build's own check of the refusal; the shell case
// folders_and_fifos in shell_cases.sh holds both builds to it and is the
// home for new cases.
TEST_F(PlantDbTest, FifoIsRefusedWithoutWaiting)
{
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"list", "fifo"}, "plantdb: cannot open fifo: Not a regular file\n"},
        {{"check", "fifo"}, "plantdb: cannot open fifo: Not a regular file\n"},
        {{"salvage", "fifo", "t.db"}, "plantdb: cannot open fifo: Not a regular file\n"},
        {{"import", "fifo", "t.db"},
         "plantdb: cannot open fifo: Not a regular file (- reads standard input)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const RunResult r = RunExe(c.args);
        EXPECT_EQ(r.code, OUTCOME_NO_INPUT);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"fifo"});
    }
}

TEST_F(PlantDbTest, LinkThatLeadsNowhereIsAnExistingTarget)
{
    ASSERT_EQ(symlink("nowhere.db", "t.db"), 0);
    WriteText("in", "");
    const RunResult r = Run({"import", "in", "t.db"});
    EXPECT_EQ(r.code, OUTCOME_CANNOT_CREATE);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"in", "t.db"}));
}

// A file that opens as a regular one and then fails to read: every command
// says so, with the system's words, and writes nothing.
TEST_F(PlantDbTest, ReadErrorIsReportedByEveryCommand)
{
    const std::string failing = "/proc/self/mem"; // reading at offset 0 gives EIO
    const std::string said = "plantdb: cannot read " + failing + ": Input/output error\n";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"list", failing},
                                               {"check", failing},
                                               {"salvage", failing, "t.db"},
                                               {"compact", failing, "t.db"},
                                               {"import", failing, "t.db"}}) {
        SCOPED_TRACE(args[0]);
        const RunResult r = Run(args);
        EXPECT_EQ(r.code, OUTCOME_IO_ERROR);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, said);
        EXPECT_TRUE(FolderEntries().empty());
    }
}
