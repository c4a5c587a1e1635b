// plantdb salvage: a new database of the records that list shows for a
// damaged one, in chain order, each name as the program shows it; and the
// same records packed, for compact.
#include "commands/commands.h"

// The records of SOURCE that are worth keeping, in a new TARGET in
// `layout`.
static Outcome WriteKeptRecords(const Options& options, const Streams& streams, Layout layout)
{
    const char* source = options.operands[0];
    const char* target = options.operands[1];
    const std::string targetText = ArgumentText(target);
    Failure refused;
    if (!TargetIsFree(target, targetText, &refused))
        return Report(streams.err, refused);
    DatabaseFile file;
    Failure failure;
    const std::string sourceText = ArgumentText(source);
    if (!ReadDatabaseFile(source, sourceText, &file, &failure))
        return Report(streams.err, failure);

    for (const Damage& damage : file.damage)
        PrintError(streams.err, DamageLine(file, damage));
    if (file.hiddenEnd != WALK_EMPTY)
        PrintError(streams.err, HiddenChainText(file) + "; it is kept");
    if (file.unfinishedAdd != 0)
        PrintError(streams.err, UnfinishedAddText(file) + "; it is left out");
    // A file whose first bytes are not the program's and that hides no
    // chain is most likely not a database at all, often a list meant for
    // import: an empty TARGET and a success would only hide the mistake.
    if (IsNotADatabase(file))
        return Report(streams.err,
                      {OUTCOME_DATA, sourceText +
                                         " is not a database and hides no records, so nothing "
                                         "was written (import reads a list of plants)"});
    // A chain's links are at least a node long, so it never holds more
    // records than a packed file can.
    const std::vector<PlantRecord> records = KeptRecords(file);
    uint32_t room = 0;
    if (!WriteNewDatabase(target, targetText, records, layout,
                          layout == LAYOUT_PACKED ? &room : nullptr, &failure))
        return Report(streams.err, failure);
    // "No damage" is said only of a file that gave records: an empty one
    // gave nothing to vouch for.
    const char* said = !file.damage.empty() ? "; the damage above is left behind"
                       : records.empty()    ? ", which holds no record"
                                            : ", which has no damage";
    PrintError(streams.err,
               targetText + ": " + RecordCountText(records.size()) + " kept from " + sourceText +
                   said + (layout == LAYOUT_PACKED ? "; " + RoomText(room, records.size()) : ""));
    return OUTCOME_SOUND;
}

Outcome RunSalvage(const Options& options, const Streams& streams)
{
    return WriteKeptRecords(options, streams, LAYOUT_AS_TYPED);
}

Outcome RunCompact(const Options& options, const Streams& streams)
{
    return WriteKeptRecords(options, streams, LAYOUT_PACKED);
}
