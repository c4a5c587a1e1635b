// plantdb check: whether a database is new, initialised and empty, holding
// records, or damaged and how, all on stdout.
#include <vector>

#include "commands.h"
#include "damage.h"
#include "plantdb.h"
#include "reading.h"

int RunCheck(const Options& options, const Streams& streams)
{
    const char* path = options.operandCount > 0 ? options.operands[0] : DB_FILE_NAME;
    std::vector<unsigned char> image(DB_MAP_SIZE);
    const int read = ReadDatabase(path, image.data(), streams.err);
    if (read != PLANTDB_EXIT_SOUND)
        return read;
    Survey survey;
    SurveyImage(image.data(), nullptr, nullptr, &survey);

    const std::string fileText = ArgumentText(path);
    for (const Damage& damage : survey.damage)
        PrintLine(streams.out, fileText + ": corrupt: " + damage.text);
    std::string state;
    if (survey.magic == 0)
        state = "new (never initialised)";
    else if (survey.status == PLANTDB_EXIT_SOUND && survey.end == WALK_EMPTY)
        state = "initialised, empty";
    else if (survey.status == PLANTDB_EXIT_SOUND)
        state = "holding " + RecordCountText(survey.records);
    else if (survey.end == WALK_DONE || survey.end == WALK_LINK_OUTSIDE)
        state = RecordCountText(survey.records) + " readable";
    if (!state.empty()) // else the damage said it all: nothing is readable
        PrintLine(streams.out, fileText + ": " + state);
    return survey.status;
}
