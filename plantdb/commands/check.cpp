// plantdb check: whether a database is new, initialised and empty, holding
// records, or damaged and how, and how many adds still fit, all on stdout.
#include "commands/commands.h"
#include "dbfile/database_file.h"
#include "dbfile/new_file.h"

Outcome RunCheck(const Options& options, const Streams& streams)
{
    const char* path = nullptr;
    DatabaseFile file;
    Failure failure;
    if (!ReadFileOperand(options.operandCount > 0 ? options.operands[0] : nullptr, &path, &file,
                         &failure))
        return Report(streams.err, failure);

    const std::string fileText = ArgumentText(path);
    for (const Damage& damage : file.damage)
        PrintLine(streams.out, DamageLine(fileText, damage));
    const size_t records = file.nodes.size();
    std::string state;
    if (file.magic == 0)
        state = "new (never initialised)";
    else if (file.status == OUTCOME_SOUND && file.end == WALK_EMPTY)
        state = "initialised, empty";
    else if (file.status == OUTCOME_SOUND)
        state = "holding " + RecordCountText(records);
    else if (file.end == WALK_DONE || file.end == WALK_LINK_OUTSIDE)
        state = RecordCountText(records) + " readable";
    if (file.status == OUTCOME_SOUND)
        state += "; " + RoomText(RoomForAdds(file.image.data()));
    if (!state.empty()) // else the damage said it all: nothing is readable
        PrintLine(streams.out, fileText + ": " + state);
    if (!file.hiddenNodes.empty())
        PrintLine(streams.out, fileText + ": " + HiddenChainText(file));
    return file.status;
}
