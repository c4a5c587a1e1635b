// plantdb salvage: a new database of the records that list shows for a
// damaged one, in chain order, each name as the program shows it.
#include <vector>

#include "commands.h"
#include "damage.h"
#include "plantdb.h"
#include "reading.h"
#include "target.h"

struct SalvageRun {
    std::vector<PlantRecord> records; // the first DB_CAPACITY; the rest are counted
};

// SurveyImage calls this with the SalvageRun as context; node is an offset into image, and the
// name fields lie at fixed distances from it.
static void KeepRecord(const unsigned char* image, uint32_t node, uint32_t, void* context)
{
    SalvageRun* pRun = static_cast<SalvageRun*>(context);
    if (pRun->records.size() >= DB_CAPACITY)
        return;
    PlantRecord record;
    CopyNameField(record.commonName, image, node + DB_NODE_COMMON_NAME);
    CopyNameField(record.scientificName, image, node + DB_NODE_SCIENTIFIC_NAME);
    pRun->records.push_back(record);
}

int RunSalvage(const Options& options, const Streams& streams)
{
    const char* source = options.operands[0];
    const char* target = options.operands[1];
    // Checked before the source is read, so a taken name costs no further work; WriteNewDatabase
    // still handles a target that appears in the meantime.
    const int refused = RefuseExistingTarget(target, streams.err);
    if (refused != PLANTDB_EXIT_SOUND)
        return refused;
    std::vector<unsigned char> image(DB_MAP_SIZE);
    const int read = ReadDatabase(source, image.data(), streams.err);
    if (read != PLANTDB_EXIT_SOUND)
        return read;
    SalvageRun run;
    Survey survey;
    SurveyImage(image.data(), KeepRecord, &run, &survey);

    const std::string sourceText = ArgumentText(source);
    // Printed before the capacity check, so the damage is reported even when nothing gets written,
    // and the closing message can point to it as above.
    PrintDamage(survey, sourceText, streams.err);
    // KeepRecord stops storing at DB_CAPACITY, so beyond that run.records is incomplete; returning
    // here keeps a cut-off copy from being written.
    if (survey.records > DB_CAPACITY)
        return RefuseTooManyRecords(sourceText, survey.records, streams.err);
    const int written = WriteNewDatabase(target, run.records, streams.err);
    if (written != PLANTDB_EXIT_SOUND)
        return written;
    PrintError(streams.err, ArgumentText(target) + ": " + RecordCountText(run.records.size()) +
                                " kept from " + sourceText +
                                (survey.damage.empty() ? ", which has no damage"
                                                       : "; the damage above is left behind"));
    return PLANTDB_EXIT_SOUND;
}
