// A new database built through the image layer and handed to the
// platform's file layer to be put in place whole.
#include "files.h"
#include "image.h"
#include "new_file.h"
#include "output.h"

Failure TargetExists(const char* target)
{
    return {OUTCOME_CANNOT_CREATE, ArgumentText(target) + " exists; plantdb writes only new files"};
}

Failure TooManyRecords(const std::string& sourceText, uint64_t count)
{
    return {OUTCOME_DATA, sourceText + " holds " + std::to_string(count) +
                              " records; a database holds at most " + std::to_string(DB_CAPACITY) +
                              ", so nothing was written"};
}

bool WriteNewDatabase(const char* target, const std::vector<PlantRecord>& records,
                      Failure* pFailure)
{
    // Zeros, the header, then each append as the program makes it: the
    // file the program leaves in an empty folder after the same typing.
    std::vector<unsigned char> image(DB_MAP_SIZE, 0);
    InitialiseHeader(image.data());
    for (size_t i = 0; i < records.size(); i++) {
        const DbStatus status =
            AppendImageRecord(image.data(), records[i].commonName, records[i].scientificName);
        if (status != DB_OK) {
            *pFailure = {OUTCOME_DATA,
                         "record " + std::to_string(i + 1) + " does not fit in a database"};
            return false;
        }
    }
    FileError error = {PROBLEM_NONE, ""};
    const std::string targetText = ArgumentText(target);
    switch (PlaceNewFile(target, image.data(), image.size(), &error)) {
    case PLACE_DONE:
        return true;
    case PLACE_EXISTS:
        *pFailure = TargetExists(target);
        return false;
    case PLACE_CANNOT_CREATE:
        *pFailure = {OUTCOME_CANNOT_CREATE,
                     "cannot create " + targetText + ": " + FileErrorText(error)};
        return false;
    case PLACE_WRITE_FAILED:
        break;
    }
    *pFailure = {OUTCOME_IO_ERROR, "cannot write " + targetText + ": " + FileErrorText(error)};
    return false;
}
