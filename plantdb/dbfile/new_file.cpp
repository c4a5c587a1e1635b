// A new database built in memory, through the image layer where the
// program's own layout is asked for, and handed to the platform's file
// layer to be put in place whole.
#include <cstring>

#include "chain.h"
#include "dbfile/new_file.h"
#include "image.h"
#include "platform/files.h"

static_assert(DB_HEADER_SIZE + uint64_t(DB_NODE_USED) * (PACKED_CAPACITY + 1) <= DB_MAP_SIZE,
              "the last packed record fits");

Failure TargetExists(const std::string& targetName)
{
    return {OUTCOME_CANNOT_CREATE, targetName + " exists; plantdb writes only new files"};
}

Failure TooManyRecords(const std::string& sourceText, uint64_t count)
{
    return {OUTCOME_DATA, sourceText + " holds " + std::to_string(count) +
                              " records; a database holds at most " +
                              std::to_string(PACKED_CAPACITY) + ", so nothing was written"};
}

uint32_t RoomForAdds(const unsigned char* image)
{
    // The program's own append, run on a copy until it says the file is
    // full, after the header the program writes on opening a file that
    // lacks the magic: no second reckoning of where the next node goes.
    std::vector<unsigned char> copy(image, image + DB_MAP_SIZE);
    if (ReadDbU32(copy.data(), DB_HEADER_MAGIC) != DB_MAGIC)
        InitialiseHeader(copy.data());
    uint32_t room = 0;
    while (room <= PACKED_CAPACITY && AppendImageRecord(copy.data(), "", "") == DB_OK)
        room++;
    return room;
}

std::string RoomText(uint32_t room)
{
    return "room for " + std::to_string(room) + (room == 1 ? " more record" : " more records");
}

static void StoreName(unsigned char* image, uint32_t field, const char* name)
{
    memcpy(image + field, name, strnlen(name, DB_NAME_SIZE - 1));
}

// The records DB_NODE_USED apart after a head at DB_HEADER_SIZE; the rest
// of `image` is zero.
static void PackRecords(unsigned char* image, const std::vector<PlantRecord>& records)
{
    if (records.empty())
        return;
    uint32_t node = DB_HEADER_SIZE;
    WriteDbU32(image, node + DB_NODE_IN_USE, 1);
    WriteDbU32(image, node + DB_NODE_LINK, DB_NODE_USED);
    for (size_t i = 0; i < records.size(); i++) {
        node += DB_NODE_USED;
        WriteDbU32(image, node + DB_NODE_IN_USE, 1);
        WriteDbU32(image, node + DB_NODE_LINK, i + 1 < records.size() ? DB_NODE_USED : 0);
        StoreName(image, node + DB_NODE_COMMON_NAME, records[i].commonName);
        StoreName(image, node + DB_NODE_SCIENTIFIC_NAME, records[i].scientificName);
    }
    WriteDbU32(image, DB_HEADER_FIRST_NODE, DB_HEADER_SIZE);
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
    if (records.size() > PACKED_CAPACITY) {
        *pFailure = {OUTCOME_DATA, "record " + std::to_string(PACKED_CAPACITY + 1) +
                                       " does not fit in a database"};
        return false;
    }
    std::vector<unsigned char> image(DB_MAP_SIZE, 0);
    InitialiseHeader(image.data());
    if (layout == LAYOUT_PACKED || records.size() > DB_CAPACITY)
        PackRecords(image.data(), records);
    else if (!AppendRecords(image.data(), records, pFailure))
        return false;
    if (pRoom)
        *pRoom = RoomForAdds(image.data());

    FileError error = {PROBLEM_NONE, ""};
    switch (PlaceNewFile(target, image.data(), image.size(), &error)) {
    case PLACE_DONE:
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
