// plantdb check: whether a database is new, initialised and empty, holding
// records, or damaged and how, and how many adds still fit, all on stdout.
#include "commands/commands.h"
#include "room.h"

Outcome RunCheck(const Options& options, const Streams& streams)
{
    DatabaseFile file;
    Failure failure;
    if (!ReadFileOperand(options, &file, &failure))
        return Report(streams.err, failure);

    for (const Damage& damage : file.damage)
        PrintLine(streams.out, DamageLine(file, damage));
    const size_t records = file.nodes.size();
    std::string state;
    if (file.magic == 0)
        state = "new (never initialised)";
    else if (file.status == OUTCOME_SOUND && records == 0)
        state = "initialised, empty";
    else if (file.status == OUTCOME_SOUND)
        state = "holding " + RecordCountText(records);
    else if (file.end == WALK_DONE || file.end == WALK_LINK_OUTSIDE)
        state = RecordCountText(records) + " readable";
    // Everything that reads the image is said before the room is counted,
    // which uses the image up rather than go over a copy of it.
    const std::string hidden = file.hiddenEnd != WALK_EMPTY ? HiddenChainText(file) : "";
    const std::string text = TextFileText(file);
    const std::string unfinished =
        file.unfinishedAdd != 0
            ? UnfinishedAddText(file) + "; the program's next add takes its place"
            : "";
    if (file.status == OUTCOME_SOUND)
        state += "; " + RoomText(CountRoomUsingUp(file.image.get()),
                                 file.nodes.size() + file.hiddenNodes.size());
    if (!state.empty()) // else the damage said it all: nothing is readable
        PrintLine(streams.out, file.name + ": " + state);
    for (const std::string* line : {&hidden, &text, &unfinished})
        if (!line->empty())
            PrintLine(streams.out, *line);
    return file.status;
}
