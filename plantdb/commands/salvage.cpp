// plantdb salvage: a new database of the records that list shows for a
// damaged one, in chain order, each name as the program shows it.
#include "commands.h"
#include "database_file.h"
#include "files.h"
#include "new_file.h"

Outcome RunSalvage(const Options& options, const Streams& streams)
{
    const char* source = options.operands[0];
    const char* target = options.operands[1];
    if (PathExists(target))
        return Report(streams.err, TargetExists(target));
    DatabaseFile file;
    Failure failure;
    if (!ReadDatabaseFile(source, &file, &failure))
        return Report(streams.err, failure);

    const std::string sourceText = ArgumentText(source);
    for (const Damage& damage : file.damage)
        PrintError(streams.err, DamageLine(sourceText, damage));
    if (file.nodes.size() > DB_CAPACITY)
        return Report(streams.err, TooManyRecords(sourceText, file.nodes.size()));
    const std::vector<PlantRecord> records = LoadedRecords(file);
    if (!WriteNewDatabase(target, records, &failure))
        return Report(streams.err, failure);
    PrintError(
        streams.err,
        ArgumentText(target) + ": " + RecordCountText(records.size()) + " kept from " + sourceText +
            (file.damage.empty() ? ", which has no damage" : "; the damage above is left behind"));
    return OUTCOME_SOUND;
}
