// plantdb import: a new database of the records in what list printed, in
// the format list printed them, names converted back to the code page.
#include <cstring>
#include <memory>
#include <vector>

#include "commands.h"
#include "files.h"
#include "names.h"
#include "new_file.h"

// Each record is checked whole as it comes, and the first PACKED_CAPACITY
// are kept; the rest are only counted, so that a refusal can say how many the
// input holds without holding them.
static bool ReadRecords(const Options& options, InputReader* pIn, const std::string& inputText,
                        std::vector<PlantRecord>* pRecords, Failure* pFailure)
{
    ParseState state = {0};
    ParsedRecord parsed;
    uint64_t count = 0;
    for (;;) {
        std::string error;
        const ParseResult result = options.format->read(pIn, &state, &parsed, &error);
        if (pIn->failed) {
            *pFailure = {OUTCOME_IO_ERROR,
                         "cannot read " + inputText + ": " + strerror(pIn->error)};
            return false;
        }
        if (result == PARSE_ERROR) {
            *pFailure = {OUTCOME_DATA, error.insert(0, inputText + ": ")};
            return false;
        }
        if (result == PARSE_END)
            break;
        count++;
        PlantRecord record;
        const struct {
            const char* which;
            const std::string& name;
            const std::vector<StoredByte>& stored;
            char* field;
        } names[] = {
            {"common", parsed.commonName, parsed.commonStored, record.commonName},
            {"scientific", parsed.scientificName, parsed.scientificStored, record.scientificName}};
        for (const auto& name : names) {
            std::string bytes, why;
            if (!StorableName(options.codePage, name.name, name.stored, &bytes, &why)) {
                *pFailure = {OUTCOME_DATA,
                             inputText + ": " +
                                 LineText(parsed.line, std::string("the ") + name.which +
                                                           " name of record " +
                                                           std::to_string(count) + " " + why)};
                return false;
            }
            memcpy(name.field, bytes.c_str(), bytes.size() + 1);
        }
        if (count <= PACKED_CAPACITY)
            pRecords->push_back(record);
    }
    if (count > PACKED_CAPACITY) {
        *pFailure = TooManyRecords(inputText, count);
        return false;
    }
    return true;
}

Outcome RunImport(const Options& options, const Streams& streams)
{
    const char* input = options.operands[0];
    const char* target = options.operands[1];
    if (PathExists(target))
        return Report(streams.err, TargetExists(target));
    const bool standardInput = strcmp(input, "-") == 0;
    const std::string inputText = standardInput ? "standard input" : ArgumentText(input);
    FILE* file = streams.in;
    if (!standardInput) {
        FileError error;
        file = OpenForReading(input, &error);
        if (!file) {
            const char* hint =
                error.problem == PROBLEM_NOT_REGULAR ? " (- reads standard input)" : "";
            return Report(streams.err, {OUTCOME_NO_INPUT, "cannot open " + inputText + ": " +
                                                              FileErrorText(error) + hint});
        }
    }
    std::unique_ptr<InputReader> reader(new InputReader);
    StartInput(reader.get(), file);
    std::vector<PlantRecord> records;
    Failure failure;
    const bool read = ReadRecords(options, reader.get(), inputText, &records, &failure);
    if (!standardInput)
        fclose(file);
    if (!read || !WriteNewDatabase(target, records, LAYOUT_AS_TYPED, nullptr, &failure))
        return Report(streams.err, failure);
    PrintError(streams.err, ArgumentText(target) + ": " + RecordCountText(records.size()) +
                                " imported from " + inputText);
    return OUTCOME_SOUND;
}
