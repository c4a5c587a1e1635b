// What only the Windows build meets: names outside the ANSI code page, a
// Data.txt that the running program holds unshared, and a console in a
// code page of its own.
#include <gtest/gtest.h>

#include <windows.h>

#include "console.h"
#include "database.h"
#include "plantdb.h"
#include "plantdb_fixture.h"

namespace fs = std::filesystem;
using namespace image;

TEST_F(PlantDbTest, NamesOutsideTheAnsiCodePageOpen)
{
    const Bytes made = ExpectedDatabase(NumberedRecords(2));
    WriteText("in.txt", "C1\tS1\nC2\tS2\n");
    for (const std::string name : {"\xD0\xA0\xD0\xBE\xD0\xB7\xD0\xB0.txt", // Роза
                                   "\xE6\xA4\x8D\xE7\x89\xA9.txt",         // 植物
                                   "\xF0\x9F\x8C\xB9.txt"}) {              // a rose
        SCOPED_TRACE(name);
        WriteFileBytes(fs::u8path(name), made);
        const RunResult check = RunExe({"check", name});
        EXPECT_EQ(check.code, OUTCOME_SOUND) << check.err;
        EXPECT_EQ(check.out, name + ": holding 2 records; room for 7349 more records\n");

        const RunResult salvage = RunExe({"salvage", name, "s-" + name});
        EXPECT_EQ(salvage.code, OUTCOME_SOUND) << salvage.err;
        EXPECT_EQ(salvage.err, "plantdb: s-" + name + ": 2 records kept from " + name +
                                   ", which has no damage\n");
        EXPECT_TRUE(ReadFileBytes(fs::u8path("s-" + name)) == made);

        const RunResult import = RunExe({"import", "in.txt", "i-" + name});
        EXPECT_EQ(import.code, OUTCOME_SOUND) << import.err;
        EXPECT_TRUE(ReadFileBytes(fs::u8path("i-" + name)) == made);

        const RunResult exists = RunExe({"import", "in.txt", name});
        EXPECT_EQ(exists.code, OUTCOME_CANNOT_CREATE);
        EXPECT_EQ(exists.err, "plantdb: " + name + " exists; plantdb writes only new files\n");
    }
}

// Windows keeps these names for devices in every folder and whatever
// follows them; the file would never be made, so it is not said to exist.
TEST_F(PlantDbTest, TargetNamedAsADeviceIsRefusedAsSuch)
{
    WriteFileBytes("src.db", MakeDatabase(NumberedRecords(1)));
    WriteText("in.txt", "C1\tS1\n");
    const struct {
        const char* target;
        const char* device;
    } cases[] = {{"aux.txt", "AUX"},
                 {"com1.db", "COM1"},
                 {"nul", "NUL"},
                 {"sub\\Con .list.txt", "CON"},
                 {"./LPT9", "LPT9"}};
    for (const auto& c : cases) {
        for (const char* command : {"salvage", "import"}) {
            SCOPED_TRACE(std::string(command) + " " + c.target);
            const RunResult r =
                RunExe({command, std::string(command) == "import" ? "in.txt" : "src.db", c.target});
            EXPECT_EQ(r.code, OUTCOME_CANNOT_CREATE);
            EXPECT_EQ(r.err, "plantdb: cannot create " + std::string(c.target) + ": " + c.device +
                                 " is a device name that Windows keeps for itself, whatever "
                                 "follows it; choose another name\n");
        }
    }
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"in.txt", "src.db"}));
    // Names that only begin like one are files like any other.
    for (const char* name : {"auxiliary.db", "com10.db", "console.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(RunExe({"salvage", "src.db", name}).code, OUTCOME_SOUND);
    }
}

// Kestova holds Data.txt open with no sharing for as long as it runs, as
// this test does.
TEST_F(PlantDbTest, FileHeldByTheProgramIsNamedAsInUse)
{
    WriteFileBytes(DB_FILE_NAME, ExpectedDatabase(NumberedRecords(2)));
    HANDLE held = CreateFileW(L"Data.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string inUse = "plantdb: cannot open Data.txt: the file is in use by another "
                              "program; close Kestova first\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list"}, {"check"}, {"salvage", "Data.txt", "New.txt"}}) {
        SCOPED_TRACE(args[0]);
        const RunResult r = RunExe(args);
        EXPECT_EQ(r.code, OUTCOME_NO_INPUT);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, inUse);
    }
    CloseHandle(held);
    EXPECT_FALSE(fs::exists("New.txt"));
    EXPECT_EQ(RunExe({"check"}).code, OUTCOME_SOUND);
}

// A console that takes no UTF-16 is sent its own code page: what that
// lacks becomes '?', never a look-alike ("Oillet", "Lubin").
TEST(ConsoleTest, ACharacterTheConsoleCodePageLacksBecomesAQuestionMark)
{
    const struct {
        unsigned codePage;
        std::string text;
        std::string bytes;
    } cases[] = {
        {1252, "\xC5\x92illet \xC5\x81ubin \xCE\xB5", "\x8Cillet ?ubin ?"},
        {1250, "\xC5\x92illet \xC5\x81ubin", "?illet \xA3ubin"},
        {65001, "\xC5\x92illet \xCE\xB5", "\xC5\x92illet \xCE\xB5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(ConsoleBytes(c.codePage, c.text), c.bytes);
    }
}
