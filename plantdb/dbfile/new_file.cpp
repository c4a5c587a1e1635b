// A new database built in memory, through the image layer where the
// program's own layout is asked for, and handed to the platform's file
// layer to be put in place whole.
#include "dbfile/new_file.h"
#include "image.h"
#include "platform/files.h"
#include "room.h"

Failure TargetExists(const std::string& targetName)
{
    return {OUTCOME_CANNOT_CREATE, targetName + " exists; plantdb writes only new files"};
}

bool TargetIsFree(const char* target, const std::string& targetName, Failure* pFailure)
{
    const std::string device = ReservedDeviceName(target);
    if (!device.empty()) {
        *pFailure = {OUTCOME_CANNOT_CREATE, "cannot create " + targetName + ": " + device +
                                                " is a device name that Windows keeps for "
                                                "itself, whatever follows it; choose another name"};
        return false;
    }
    if (PathExists(target)) {
        *pFailure = TargetExists(targetName);
        return false;
    }
    return true;
}

Failure TooManyRecords(const std::string& sourceText, uint64_t count)
{
    return {OUTCOME_DATA, sourceText + " holds " + std::to_string(count) +
                              " records; a database holds at most " +
                              std::to_string(DB_PACKED_CAPACITY) + ", so nothing was written"};
}

std::string RoomText(uint32_t room, size_t records)
{
    std::string text =
        "room for " + std::to_string(room) + (room == 1 ? " more record" : " more records");
    if (room > 0)
        return text;
    // A layout the program cannot pack in place fills before the file
    // does; a packed copy then has room again.
    if (records < DB_PACKED_CAPACITY)
        return text + " (plantdb compact writes a packed copy with room for " +
               std::to_string(DB_PACKED_CAPACITY - records) + " more)";
    return text + " (the file holds as many records as a database can)";
}

// Zeros, the header, then each append as the program makes it: the file
// the program leaves in an empty folder after the same typing.
static bool AppendRecords(unsigned char* image, const std::vector<PlantRecord>& records,
                          Failure* pFailure)
{
    for (size_t i = 0; i < records.size(); i++) {
        const DbStatus status =
            AppendImageRecord(image, records[i].commonName, records[i].scientificName);
        if (status != DB_OK) {
            *pFailure = {OUTCOME_DATA,
                         "record " + std::to_string(i + 1) + " does not fit in a database"};
            return false;
        }
    }
    return true;
}

bool WriteNewDatabase(const char* target, const std::string& targetName,
                      const std::vector<PlantRecord>& records, Layout layout, uint32_t* pRoom,
                      Failure* pFailure)
{
    std::vector<unsigned char> image(DB_MAP_SIZE, 0);
    InitialiseHeader(image.data());
    if (!WritesPacked(layout, records.size())) {
        if (!AppendRecords(image.data(), records, pFailure))
            return false;
    } else if (records.size() > DB_PACKED_CAPACITY ||
               !WritePackedRecords(image.data(), records.data(), uint32_t(records.size()))) {
        *pFailure = {OUTCOME_DATA, "record " + std::to_string(DB_PACKED_CAPACITY + 1) +
                                       " does not fit in a database"};
        return false;
    }
    FileError error = {PROBLEM_NONE, ""};
    switch (PlaceNewFile(target, image.data(), image.size(), &error)) {
    case PLACE_DONE:
        // Counted once the file is written, on the image itself: nothing
        // needs its bytes any more, so they are gone over only once more.
        if (pRoom)
            *pRoom = CountRoomUsingUp(image.data());
        return true;
    case PLACE_EXISTS:
        *pFailure = TargetExists(targetName);
        return false;
    case PLACE_CANNOT_CREATE:
        *pFailure = {OUTCOME_CANNOT_CREATE,
                     "cannot create " + targetName + ": " + FileErrorText(error)};
        return false;
    case PLACE_WRITE_FAILED:
        break;
    }
    *pFailure = {OUTCOME_IO_ERROR, "cannot write " + targetName + ": " + FileErrorText(error)};
    return false;
}
