// plantdb import: a new database of the records in what list printed, in
// the format list printed them, names converted back to the code page.
#include <cstring>
#include <memory>
#include <vector>

#include "commands.h"
#include "files.h"
#include "names.h"
#include "plantdb.h"
#include "target.h"

// Each record is checked whole as it comes, and the first DB_CAPACITY are
// kept; the rest are only counted, so that a refusal can say how many the
// input holds without holding them.
static int ReadRecords(const Options& options, InputReader* pIn, const std::string& inputText,
                       std::vector<PlantRecord>* pRecords, FILE* err)
{
    // One state serves the whole input, because a reader keeps its place in it between calls. The
    // plain reader moves `stage` from 0 to 1 at its first line that is not blank, so a fresh state
    // for each record would repeat the header check on every line.
    ParseState state = {0};
    ParsedRecord parsed;
    uint64_t count = 0;
    for (;;) {
        std::string error;
        const ParseResult result = options.format->read(pIn, &state, &parsed, &error);
        // Tested before the result, since a reader that runs out of bytes may report PARSE_END.
        // Taken in the other order, a read error could pass for the end and a cut-off input be
        // imported as complete.
        if (pIn->failed) {
            PrintError(err, "cannot read " + inputText + ": " + strerror(pIn->error));
            return PLANTDB_EXIT_IO_ERROR;
        }
        if (result == PARSE_ERROR) {
            PrintError(err, error.insert(0, inputText + ": "));
            return PLANTDB_EXIT_DATA;
        }
        if (result == PARSE_END)
            break;
        // Counted before the names are checked, so the messages below number records from 1.
        count++;
        PlantRecord record;
        const struct {
            const char* which;
            const std::string& name;
            char* field;
        } names[] = {{"common", parsed.commonName, record.commonName},
                     {"scientific", parsed.scientificName, record.scientificName}};
        for (const auto& name : names) {
            std::string bytes, why;
            if (!StorableName(options.codePage, name.name, &bytes, &why)) {
                PrintError(err, inputText + ": " +
                                    LineText(parsed.line, std::string("the ") + name.which +
                                                              " name of record " +
                                                              std::to_string(count) + " " + why));
                return PLANTDB_EXIT_DATA;
            }
            // The + 1 copies the closing NUL as well. StorableName has refused names over
            // DB_NAME_SIZE - 1 bytes, so at most DB_NAME_SIZE bytes are copied, and a NUL inside a
            // name, so the field ends where the name does.
            memcpy(name.field, bytes.c_str(), bytes.size() + 1);
        }
        if (count <= DB_CAPACITY)
            pRecords->push_back(record);
    }
    // Decided only at the end of the input, when `count` is the full total. A bad record further
    // on is therefore reported in place of the excess.
    if (count > DB_CAPACITY)
        return RefuseTooManyRecords(inputText, count, err);
    return PLANTDB_EXIT_SOUND;
}

int RunImport(const Options& options, const Streams& streams)
{
    const char* input = options.operands[0];
    const char* target = options.operands[1];
    // The target is checked before the input is opened, so a refusal consumes nothing from
    // standard input.
    const int refused = RefuseExistingTarget(target, streams.err);
    if (refused != PLANTDB_EXIT_SOUND)
        return refused;
    const bool standardInput = strcmp(input, "-") == 0;
    const std::string inputText = standardInput ? "standard input" : ArgumentText(input);
    FILE* file = streams.in;
    if (!standardInput) {
        FileError error;
        file = OpenForReading(input, &error);
        if (!file) {
            const char* hint =
                error.problem == PROBLEM_NOT_REGULAR ? " (- reads standard input)" : "";
            PrintError(streams.err,
                       "cannot open " + inputText + ": " + FileErrorText(error) + hint);
            return PLANTDB_EXIT_NO_INPUT;
        }
    }
    std::unique_ptr<InputReader> reader(new InputReader);
    StartInput(reader.get(), file);
    std::vector<PlantRecord> records;
    const int read = ReadRecords(options, reader.get(), inputText, &records, streams.err);
    // Closed before the result is looked at, so that failed reads release the file too. Standard
    // input belongs to the caller and stays open.
    if (!standardInput)
        fclose(file);
    if (read != PLANTDB_EXIT_SOUND)
        return read;
    // Reached only once the whole input has parsed and fitted, so a bad record leaves no target
    // behind.
    const int written = WriteNewDatabase(target, records, streams.err);
    if (written != PLANTDB_EXIT_SOUND)
        return written;
    PrintError(streams.err, ArgumentText(target) + ": " + RecordCountText(records.size()) +
                                " imported from " + inputText);
    return PLANTDB_EXIT_SOUND;
}
