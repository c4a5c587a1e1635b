// The one check of every platform's system-call failure cases.
#include "platform_seam.h"

#include <filesystem>

#include "store_fixture.h"

using namespace image;
namespace fs = std::filesystem;

namespace {

// SEAM_NEW yields no bytes, but RunSeamCase decides by the enum and not by emptiness, so that case
// starts with no file at all.
Bytes StartBytes(SeamStart start)
{
    switch (start) {
    case SEAM_NEW:
        break;
    case SEAM_THREE:
        return MakeDatabase(NumberedRecords(3));
    case SEAM_SHORT_TWO: {
        Bytes b = MakeDatabase(NumberedRecords(2));
        // Cutting the file here makes it shorter than the full length, so the open has to grow it
        // before mapping.
        b.resize(RecordAt(2) + NODE_USED);
        return b;
    }
    case SEAM_NOTES: {
        const std::string text = "Sow the beans after the last frost.\n";
        return Bytes(text.begin(), text.end());
    }
    }
    return {};
}

} // namespace

void RunSeamCase(const SeamCase& c)
{
    const Bytes before = StartBytes(c.start);
    if (c.start != SEAM_NEW)
        WriteFileBytes(DB_FILE_NAME, before);
    c.install();
    Records shown;
    EXPECT_EQ(OpenDatabase(CollectRecord, &shown), c.opened);
    EXPECT_EQ(shown, NumberedRecords(c.shown));
    ResetCorruptHeader();
    // The add runs even after a failed open, and usually repeats its cause. A foreign file already
    // copied differs: the open gives DB_NOT_A_DATABASE, the add DB_NO_ROOM.
    EXPECT_EQ(AppendRecord("Yew", "Taxus"), c.added);
    CloseDatabase();
    ResetDbSystemCalls();

    if (c.start == SEAM_NEW) {
        EXPECT_EQ(fs::exists(DB_FILE_NAME), c.opened == DB_OK) << "a made file was left";
    } else if (c.added != DB_OK) {
        // A grow that failed part-way may have lengthened the file, so this also proves the old
        // length was restored. After a successful add the bytes rightly differ and are not
        // compared.
        EXPECT_EQ(FirstDifference(ReadFileBytes(DB_FILE_NAME), before), -1) << "the file changed";
        // Only a foreign file's finished copy may lie beside it.
        const size_t copies = c.opened == DB_NOT_A_DATABASE ? 1 : 0;
        EXPECT_EQ(FilesInFolder(), 1 + copies) << "a file was left beside Data.txt";
    }
    // Nothing still holds the file.
    if (fs::exists(DB_FILE_NAME)) {
        DbMapping again;
        EXPECT_EQ(OpenDatabaseFile(DB_FILE_NAME, true, &again), DB_OK);
        CloseDatabaseFile(&again);
    }
}

namespace {

// True when the flushed range holds every byte of [offset, offset + length).
bool Covers(const FlushedRange& range, uint64_t offset, uint64_t length)
{
    // Containment, not equality, because a platform may widen the range to whole pages: with
    // 4096-byte pages, 136 bytes at 16605 are flushed as 357 from 16384.
    const unsigned char* first = pDbView + offset;
    const unsigned char* at = static_cast<const unsigned char*>(range.at);
    return at <= first && first + length <= at + range.length;
}

Records Reloaded()
{
    Records shown;
    EXPECT_EQ(ReloadRecords(CollectRecord, &shown), DB_OK);
    return shown;
}

std::vector<FlushedRange> flushedRanges;
int flushesLetThrough = 0;

} // namespace

void KeepFlushedRange(const void* at, size_t length)
{
    flushedRanges.push_back({at, length});
}

bool FlushLetThrough()
{
    // Set to 1, the first call passes and leaves 0, the second fails and leaves -1. The count
    // keeps falling, so set it before each run.
    return flushesLetThrough-- > 0;
}

void CheckAddFlushesThrough(const char* flush, DbSystemCall recording, DbSystemCall failing)
{
    WriteFileBytes(DB_FILE_NAME, MakeDatabase(NumberedRecords(2)));
    Records shown;
    ASSERT_EQ(OpenDatabase(CollectRecord, &shown), DB_OK);
    flushedRanges.clear();
    Substitute(flush, recording);
    ASSERT_EQ(AppendRecord("C3", "S3"), DB_OK);
    const std::vector<FlushedRange>& ranges = flushedRanges;
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_TRUE(Covers(ranges[0], RecordAt(3), NODE_USED)) << "the new node first";
    // One flush covering both could let the link reach the disk before its node.
    EXPECT_FALSE(Covers(ranges[0], RecordAt(2) + LINK, 4)) << "the link with the node";
    EXPECT_TRUE(Covers(ranges[1], RecordAt(2) + LINK, 4)) << "then the link";

    // The node's flush fails: nothing points at it.
    flushesLetThrough = 0;
    Substitute(flush, failing);
    EXPECT_EQ(AppendRecord("C4", "S4"), DB_NOT_SAVED);
    EXPECT_EQ(Reloaded(), NumberedRecords(3));
    // The link's flush fails: the view has the record, the disk may not.
    flushesLetThrough = 1;
    // The node's flush uses up the one pass, so the link's fails.
    EXPECT_EQ(AppendRecord("C4", "S4"), DB_NOT_SAVED);
    EXPECT_EQ(Reloaded(), NumberedRecords(4));
    CloseDatabase();
}

void CheckCallsCanBePutBackThrough(const char* name, DbSystemCall failing, const char* notCalled)
{
    // `name` must be a call that opening makes, or the mapping below would succeed without proving
    // the restore.
    Substitute(name, failing);
    EXPECT_TRUE(SetDbSystemCall(name, nullptr));
    DbMapping mapping;
    EXPECT_EQ(MapForWriting(DB_FILE_NAME, &mapping), DB_OK);
    CloseDatabaseFile(&mapping);
    EXPECT_FALSE(SetDbSystemCall(notCalled, failing));
}
