// A new database built through the image layer and handed to the
// platform's file layer to be put in place whole.
#include "files.h"
#include "image.h"
#include "output.h"
#include "plantdb.h"
#include "target.h"

static int SayTargetExists(const std::string& targetText, FILE* err)
{
    PrintError(err, targetText + " exists; plantdb writes only new files");
    return PLANTDB_EXIT_CANNOT_CREATE;
}

int RefuseExistingTarget(const char* target, FILE* err)
{
    return PathExists(target) ? SayTargetExists(ArgumentText(target), err) : PLANTDB_EXIT_SOUND;
}

int RefuseTooManyRecords(const std::string& sourceText, uint64_t count, FILE* err)
{
    PrintError(err, sourceText + " holds " + std::to_string(count) +
                        " records; a database holds at most " + std::to_string(DB_CAPACITY) +
                        ", so nothing was written");
    return PLANTDB_EXIT_DATA;
}

int WriteNewDatabase(const char* target, const std::vector<PlantRecord>& records, FILE* err)
{
    // Zeros, the header, then each append as the program makes it: the
    // file the program leaves in an empty folder after the same typing.
    std::vector<unsigned char> image(DB_MAP_SIZE, 0);
    InitialiseHeader(image.data());
    for (size_t i = 0; i < records.size(); i++) {
        const DbStatus status =
            AppendImageRecord(image.data(), records[i].commonName, records[i].scientificName);
        if (status != DB_OK) {
            PrintError(err, "record " + std::to_string(i + 1) + " does not fit in a database");
            return PLANTDB_EXIT_DATA;
        }
    }
    FileError error = {PROBLEM_NONE, ""};
    const std::string targetText = ArgumentText(target);
    switch (PlaceNewFile(target, image.data(), image.size(), &error)) {
    case PLACE_DONE:
        return PLANTDB_EXIT_SOUND;
    case PLACE_EXISTS:
        return SayTargetExists(targetText, err);
    case PLACE_CANNOT_CREATE:
        PrintError(err, "cannot create " + targetText + ": " + FileErrorText(error));
        return PLANTDB_EXIT_CANNOT_CREATE;
    case PLACE_WRITE_FAILED:
        break;
    }
    PrintError(err, "cannot write " + targetText + ": " + FileErrorText(error));
    return PLANTDB_EXIT_IO_ERROR;
}
