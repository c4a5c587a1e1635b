// plantdb list: the records the program would load, in the order they
// were added, in one of the three formats; damage is reported on stderr.
#include <vector>

#include "commands.h"
#include "codepage.h"
#include "console.h"
#include "damage.h"
#include "names.h"
#include "plantdb.h"
#include "reading.h"

// Travels through SurveyImage as the untyped `context`, so that ListRecord can reach the options
// and the output. `text` is one buffer, cleared and refilled for each record.
struct ListRun {
    const Options* pOptions;
    FILE* out;
    bool failed; // the output failed: nothing more is written
    std::string text;
};

static void ListRecord(const unsigned char* image, uint32_t node, uint32_t record, void* context)
{
    ListRun* pRun = static_cast<ListRun*>(context);
    // The survey goes on after a failed write, because its findings are still needed for the
    // damage report and the exit status.
    if (pRun->failed)
        return;
    const unsigned codePage = pRun->pOptions->codePage;
    pRun->text.clear();
    pRun->pOptions->format->record(record, NameText(image, node + DB_NODE_COMMON_NAME, codePage),
                                   NameText(image, node + DB_NODE_SCIENTIFIC_NAME, codePage),
                                   &pRun->text);
    pRun->failed = !WriteUtf8(pRun->out, pRun->text);
}

int RunList(const Options& options, const Streams& streams)
{
    const char* path = options.operandCount > 0 ? options.operands[0] : DB_FILE_NAME;
    std::vector<unsigned char> image(DB_MAP_SIZE);
    const int read = ReadDatabase(path, image.data(), streams.err);
    if (read != PLANTDB_EXIT_SOUND)
        return read;
    ListRun run = {&options, streams.out, false, {}};
    options.format->start(options.bom, &run.text);
    run.failed = !WriteUtf8(streams.out, run.text);
    Survey survey;
    // Must come before the format's end, which takes the number of records the survey found.
    SurveyImage(image.data(), ListRecord, &run, &survey);
    if (!run.failed) {
        run.text.clear();
        options.format->end(survey.records, &run.text);
        WriteUtf8(streams.out, run.text);
    }
    // Damage does not hold back the listing: records are written during the survey, and the damage
    // shows afterwards on stderr and in the returned status.
    PrintDamage(survey, ArgumentText(path), streams.err);
    return survey.status;
}
