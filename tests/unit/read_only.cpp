// The read-only cases every platform's tests run against its own read-only
// Data.txt.
#include "read_only.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "file_bytes.h"
#include "platform.h"
#include "session.h"
#include "damaged_db.h"
#include "store_fixture.h"

using namespace image;

// Builds each image in memory only; WriteReadOnlyCase puts it on disk, and CheckReadOnlyOpen
// compares the open, the adds and the file with it.
std::vector<ReadOnlyCase> ReadOnlyCases(bool withMissing)
{
    const Records three = NumberedRecords(3);
    const Bytes badMagic = BadMagic(MakeDatabase(three), "junk");
    Bytes damaged = MakeDatabase(three);
    // Record 2 links far outside the mapped bytes, so the load delivers records 1 and 2 and then
    // stops.
    Put32(damaged, RecordAt(2) + LINK, 0xFFFFFFF0u);
    Bytes headerOnly = MakeDatabase({});
    headerOnly.resize(12);

    // The last status is what adds report. For the damaged chain it differs from the open's: being
    // read-only outranks the damage.
    std::vector<ReadOnlyCase> cases = {
        {"ThreeRecords", true, MakeDatabase(three), DB_OK, three, DB_READ_ONLY},
        // Neither copied nor rewritten, and never mapped.
        {"BadMagicIsKept", true, badMagic, DB_NOT_A_DATABASE_KEPT, {}, DB_NOT_A_DATABASE_KEPT},
        {"DamagedChain", true, damaged, DB_CORRUPT, {three[0], three[1]}, DB_READ_ONLY},
        {"EmptyFileIsNotInitialised", true, {}, DB_OK, {}, DB_READ_ONLY},
        {"ShortFileIsNotGrown", true, headerOnly, DB_OK, {}, DB_READ_ONLY},
    };
    // The folder cannot take a new file, which the read-only status says.
    if (withMissing)
        cases.push_back({"MissingFileIsNotMade", false, {}, DB_READ_ONLY, {}, DB_READ_ONLY});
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
        const bool viewed = c.status != DB_NOT_A_DATABASE_KEPT;
        EXPECT_EQ(pDbView != nullptr, viewed);
        if (pDbView) {
            // A short file is seen with zeros behind it: the 12-byte case must show its 12 bytes
            // and then zeros up to MAP_SIZE.
            Bytes padded = c.file;
            padded.resize(MAP_SIZE);
            EXPECT_EQ(memcmp(pDbView, padded.data(), MAP_SIZE), 0) << "the view shows the file";
        }
        // Even an opener that asks only to read must be turned away.
        DbMapping second;
        EXPECT_EQ(OpenDatabaseFile(DB_FILE_NAME, false, &second), DB_IN_USE)
            << "a second opener got in";
        CloseDatabaseFile(&second);
        // The default is an empty std::function, and calling that would throw.
        if (whileHeld)
            whileHeld();
    }
    ResetCorruptHeader();
    // Asked twice, because a first refusal must not change what the next add reports.
    EXPECT_EQ(AppendRecord("Yew", "Taxus"), c.refused);
    EXPECT_EQ(AppendRecord("Yew", "Taxus"), c.refused);
    EXPECT_STREQ(ForeignCopyName(), "");
    // The hold has to end before the file's bytes can be read back on every platform.
    CloseDatabase();

    EXPECT_EQ(std::filesystem::exists(DB_FILE_NAME), c.exists);
    // Nothing beside it either: no copy where nothing is rewritten.
    EXPECT_EQ(FilesInFolder(), c.exists ? 1u : 0u);
    if (c.exists) {
        EXPECT_EQ(FirstDifference(ReadFileBytes(DB_FILE_NAME), c.file), -1);
    }
}
