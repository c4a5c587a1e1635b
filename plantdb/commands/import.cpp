// plantdb import: a new database of the records in what list printed, in
// the format list printed them, names converted back to the code page.
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "commands/commands.h"
#include "platform/files.h"
#include "codepage/field_text.h"
#include "dbfile/new_file.h"

// Each record is checked whole as it comes, and the first PACKED_CAPACITY
// are kept; the rest are only counted, so that a refusal can say how many the
// input holds without holding them.
static bool ReadRecords(const Options& options, InputReader* pIn, const std::string& inputText,
                        std::vector<PlantRecord>* pRecords, std::string* pColumns,
                        Failure* pFailure)
{
    ParseState state;
    ParsedRecord parsed;
    uint64_t count = 0;
    for (;;) {
        std::string error;
        const ParseResult result = options.format->read(pIn, &state, &parsed, &error);
        *pColumns = state.columns;
        if (pIn->failed) {
            *pFailure = {OUTCOME_IO_ERROR,
                         "cannot read " + inputText + ": " + strerror(pIn->error)};
            return false;
        }
        // Where the parser has come to the decoder's stop, the stop is the
        // reason: the parser only saw the input end there. Before it, the
        // parser's own refusal comes first.
        const bool stopped = pIn->stop != STOP_NONE && pIn->position >= pIn->end;
        if (stopped && pIn->stop == STOP_REFUSED) {
            *pFailure = {OUTCOME_DATA, inputText + ": " + pIn->refusal};
            return false;
        }
        if (stopped && pIn->stop == STOP_MIXED) {
            *pFailure = {
                OUTCOME_DATA,
                inputText + ": " +
                    LineText(pIn->ansiLine, "bytes that are not UTF-8, though line " +
                                                std::to_string(pIn->utf8Line) +
                                                " is UTF-8 (--encoding ansi reads all of it in "
                                                "code page " +
                                                std::to_string(options.codePage) + ")")};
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

// The line where a file that starts as UTF-8 turns out not to be, or 0.
static uint64_t LineWhereUtf8Ends(InputReader* pIn, FILE* file, unsigned codePage)
{
    StartInput(pIn, file, ENCODING_AUTO, codePage);
    while (TakeInput(pIn) >= 0) {
    }
    return pIn->stop == STOP_MIXED ? pIn->ansiLine : 0;
}

Outcome RunImport(const Options& options, const Streams& streams)
{
    const char* input = options.operands[0];
    const char* target = options.operands[1];
    const std::string targetText = ArgumentText(target);
    Failure refused;
    if (!TargetIsFree(target, targetText, &refused))
        return Report(streams.err, refused);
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
    // A file that is UTF-8 up to a point and not after it is read in the
    // ANSI code page from its start, so a file is looked through once
    // before it is read. Standard input may be a pipe, which cannot be read
    // twice (and which msvcrt's fseek does not always refuse): there the
    // mix is refused where it shows.
    InputEncoding encoding = options.encoding;
    uint64_t mixedLine = 0;
    if (!standardInput && encoding == ENCODING_AUTO) {
        mixedLine = LineWhereUtf8Ends(reader.get(), file, options.codePage);
        if (reader->failed || fseek(file, 0, SEEK_SET) != 0) {
            const int error = reader->failed ? reader->error : errno;
            fclose(file);
            return Report(streams.err,
                          {OUTCOME_IO_ERROR, "cannot read " + inputText + ": " + strerror(error)});
        }
        if (mixedLine != 0)
            encoding = ENCODING_ANSI;
    }
    StartInput(reader.get(), file, encoding, options.codePage);
    std::vector<PlantRecord> records;
    std::string columns;
    Failure failure;
    const bool read = ReadRecords(options, reader.get(), inputText, &records, &columns, &failure);
    if (mixedLine != 0)
        reader->ansiLine = mixedLine;
    if (!standardInput)
        fclose(file);
    if (reader->ansiLine != 0 && reader->stop != STOP_MIXED)
        PrintError(streams.err,
                   inputText + ": " +
                       LineText(reader->ansiLine, "not UTF-8, so all of it is read in "
                                                  "code page " +
                                                      std::to_string(options.codePage)));
    if (!read || !WriteNewDatabase(target, targetText, records, LAYOUT_AS_TYPED, nullptr, &failure))
        return Report(streams.err, failure);
    if (!columns.empty())
        PrintError(streams.err, inputText + ": " + columns);
    PrintError(streams.err,
               targetText + ": " + RecordCountText(records.size()) + " imported from " + inputText);
    return OUTCOME_SOUND;
}
