// plantdb import: a new database of the records in what list printed, in
// the format list printed them, names converted back to the code page.
#include <cstring>
#include <memory>
#include <vector>

#include "commands/commands.h"
#include "console.h"
#include "platform/files.h"
#include "codepage/field_text.h"
#include "codepage/utf8.h"
#include "dbfile/new_file.h"

// What the records of an input came to, besides the records.
struct ReadNotes {
    uint64_t count;       // records read, kept or not
    LineList spacedNames; // names that begin or end with a space
    std::string columns;  // where the names came from, or ""
    LineList emptyRows;   // CSV rows of separators only
    LineList headerAgain; // CSV rows that repeat the header row
    LineList sepAgain;    // CSV lines that repeat the opening "sep=" line
};

static bool IsSpaced(const std::string& name)
{
    return !name.empty() && (name.front() == ' ' || name.back() == ' ');
}

// Each record is checked whole as it comes, and the first DB_PACKED_CAPACITY
// are kept; the rest are only counted, so that a refusal can say how many the
// input holds without holding them.
static bool ReadRecords(const Options& options, InputReader* pIn, const std::string& inputText,
                        std::vector<PlantRecord>* pRecords, ReadNotes* pNotes, Failure* pFailure)
{
    ParseState state;
    state.columnsChosen = options.columnsGiven;
    state.columnChoice = options.columns;
    state.noHeader = options.noHeader;
    ParsedRecord parsed;
    std::string bytes, why;
    for (;;) {
        std::string error;
        const ParseResult result = options.format->read(pIn, &state, &parsed, &error);
        if (pIn->failed) {
            *pFailure = {OUTCOME_IO_ERROR,
                         "cannot read " + inputText + ": " + strerror(pIn->error)};
            return false;
        }
        // Where the parser has come to the decoder's stop, the stop is the
        // reason: the parser only saw the input end there. Before it, the
        // parser's own refusal comes first.
        const bool stopped = pIn->stop != STOP_NONE && pIn->position >= pIn->end;
        if (stopped) {
            *pFailure = {OUTCOME_DATA, inputText + ": " + pIn->refusal};
            return false;
        }
        if (result == PARSE_ERROR) {
            *pFailure = {OUTCOME_DATA, error.insert(0, inputText + ": ")};
            return false;
        }
        if (result == PARSE_END)
            break;
        const uint64_t count = ++pNotes->count;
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
            if (IsSpaced(name.name))
                AddLine(&pNotes->spacedNames, parsed.line);
            // Most names are short ASCII, which every code page stores as
            // it is.
            const unsigned char* text = reinterpret_cast<const unsigned char*>(name.name.data());
            if (name.stored.empty() && name.name.size() < DB_NAME_SIZE &&
                PlainAsciiPrefix(text, name.name.size()) == name.name.size()) {
                memcpy(name.field, text, name.name.size() + 1);
                continue;
            }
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
        if (count <= DB_PACKED_CAPACITY)
            pRecords->push_back(record);
    }
    pNotes->columns = state.columns;
    pNotes->emptyRows = state.emptyRows;
    pNotes->headerAgain = state.repeatedHeaders;
    pNotes->sepAgain = state.repeatedSepLines;
    if (pNotes->count > DB_PACKED_CAPACITY) {
        *pFailure = TooManyRecords(inputText, pNotes->count);
        return false;
    }
    return true;
}

// What was read otherwise than record for record, each on a line of its
// own: nothing of it is lost, but a user may not expect it.
static void PrintNotes(FILE* err, const std::string& inputText, const ReadNotes& notes)
{
    if (!notes.columns.empty())
        PrintError(err, inputText + ": " + notes.columns);
    const uint64_t empty = notes.emptyRows.count;
    if (empty > 0)
        PrintError(err, inputText + ": " + std::to_string(empty) +
                            (empty == 1 ? " empty row" : " empty rows") + " skipped (" +
                            LineListText(notes.emptyRows) + ")");
    if (notes.sepAgain.count > 0)
        PrintError(err, inputText + ": the sep= line again, skipped (" +
                            LineListText(notes.sepAgain) + ")");
    if (notes.headerAgain.count > 0)
        PrintError(err, inputText + ": the header row again, skipped (" +
                            LineListText(notes.headerAgain) + ")");
    const uint64_t spaced = notes.spacedNames.count;
    if (spaced > 0)
        PrintError(err, inputText + ": " + std::to_string(spaced) +
                            (spaced == 1 ? " name begins or ends" : " names begin or end") +
                            " with a space, kept as typed (" + LineListText(notes.spacedNames) +
                            ")");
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
    // The encoding is decided as the input streams by, never by a pass
    // over all of it first: a named file is read once, like a pipe.
    std::unique_ptr<InputReader> reader(new InputReader);
    const bool console = standardInput && IsConsoleInput(file);
    // What a console gives is the text as typed, not bytes in a code page.
    StartInput(reader.get(), file, console ? ENCODING_UTF8 : options.encoding, options.codePage);
    if (console)
        ReadInputThrough(reader.get(), ReadConsoleText);
    std::vector<PlantRecord> records;
    // Pages that are not touched cost nothing; a vector that grows would
    // copy every record again.
    records.reserve(DB_PACKED_CAPACITY);
    ReadNotes notes = {};
    Failure failure;
    const bool read = ReadRecords(options, reader.get(), inputText, &records, &notes, &failure);
    if (!standardInput)
        fclose(file);
    if (reader->ansiLine != 0 && reader->stop != STOP_MIXED)
        PrintError(streams.err,
                   inputText + ": " +
                       LineText(reader->ansiLine, "not UTF-8, so all of it is read in "
                                                  "code page " +
                                                      std::to_string(options.codePage)));
    if (!read)
        return Report(streams.err, failure);
    if (options.dryRun) {
        PrintNotes(streams.err, inputText, notes);
        const char* layout = !WritesPacked(LAYOUT_AS_TYPED, records.size())
                                 ? "as the program lays out records typed into a new list"
                                 : "packed, 136 bytes apart, as compact writes them";
        PrintError(streams.err, targetText + ": " + RecordCountText(records.size()) +
                                    " would be imported from " + inputText + ", " + layout +
                                    "; nothing written (--dry-run)");
        return OUTCOME_SOUND;
    }
    if (!WriteNewDatabase(target, targetText, records, LAYOUT_AS_TYPED, nullptr, &failure))
        return Report(streams.err, failure);
    PrintNotes(streams.err, inputText, notes);
    PrintError(streams.err,
               targetText + ": " + RecordCountText(records.size()) + " imported from " + inputText);
    return OUTCOME_SOUND;
}
