// The read-only cases every platform's tests run against its own read-only
// Data.txt.
#include "read_only.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "file_bytes.h"
#include "platform.h"
#include "session.h"
#include "store_fixture.h"

using namespace image;

std::vector<ReadOnlyCase> ReadOnlyCases(bool withMissing)
{
    const Records three = NumberedRecords(3);
    Bytes badMagic = MakeDatabase(three);
    PutText(badMagic, MAGIC_FIELD, "junk");
    Bytes damaged = MakeDatabase(three);
    Put32(damaged, RecordAt(2) + LINK, 0xFFFFFFF0u);
    Bytes headerOnly = MakeDatabase({});
    headerOnly.resize(12);

    std::vector<ReadOnlyCase> cases = {
        {"ThreeRecords", true, MakeDatabase(three), DB_OK, three},
        {"BadMagicIsNotRepaired", true, badMagic, DB_CORRUPT, {}},
        {"DamagedChain", true, damaged, DB_CORRUPT, {three[0], three[1]}},
        {"EmptyFileIsNotInitialised", true, {}, DB_OK, {}},
        {"ShortFileIsNotGrown", true, headerOnly, DB_OK, {}},
    };
    if (withMissing)
        cases.push_back({"MissingFileIsNotMade", false, {}, DB_NOT_OPENED, {}});
    return cases;
}

void WriteReadOnlyCase(const ReadOnlyCase& c)
{
    if (c.exists)
        WriteFileBytes(DB_FILE_NAME, c.file);
}

void CheckReadOnlyOpen(const ReadOnlyCase& c, const std::function<void()>& whileHeld)
{
    Records shown;
    EXPECT_EQ(OpenDatabase(CollectRecord, &shown), c.status);
    EXPECT_EQ(shown, c.shown);
    if (c.exists) {
        EXPECT_NE(pDbView, nullptr);
        if (pDbView) {
            Bytes padded = c.file;
            padded.resize(MAP_SIZE);
            EXPECT_EQ(memcmp(pDbView, padded.data(), MAP_SIZE), 0) << "the view shows the file";
        }
        DbMapping second;
        EXPECT_FALSE(MapDatabaseFile(DB_FILE_NAME, &second)) << "a second opener got in";
        if (second.view)
            UnmapDatabaseFile(&second);
        if (whileHeld)
            whileHeld();
    }
    ResetCorruptHeader();
    // A file that is shown says so; one that is not says why it is not.
    const DbStatus refused = c.exists ? DB_READ_ONLY : DB_NOT_OPENED;
    EXPECT_EQ(AppendRecord("Yew", "Taxus"), refused);
    EXPECT_EQ(AppendRecord("Yew", "Taxus"), refused);
    CloseDatabase();

    EXPECT_EQ(std::filesystem::exists(DB_FILE_NAME), c.exists);
    if (c.exists) {
        EXPECT_EQ(FirstDifference(ReadFileBytes(DB_FILE_NAME), c.file), -1);
    }
}
