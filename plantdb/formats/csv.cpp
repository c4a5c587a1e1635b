// CSV as RFC 4180 has it: a header row, CRLF line ends, and a field quoted
// where it holds a comma, a quote or a line break. Nothing else is changed:
// a name that a spreadsheet would take for a formula is written as it is,
// so that import reads back exactly what list wrote.
#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/columns.h"
#include "formats/formats.h"

static const char HEADER_COMMON[] = "Common Name";
static const char HEADER_SCIENTIFIC[] = "Scientific Name";

static void AppendCsvField(std::string* pLine, const std::string& name, bool quote)
{
    // One pass over the name (which holds no NUL): find_first_of would
    // search the set once for each of its characters, list's largest cost.
    if (!quote && strcspn(name.c_str(), ",\"\r\n") == name.size()) {
        *pLine += name;
        return;
    }
    pLine->push_back('"');
    for (const char c : name) {
        if (c == '"')
            pLine->push_back('"');
        pLine->push_back(c);
    }
    pLine->push_back('"');
}

static void StartCsv(bool bom, std::string* pOut)
{
    // The mark tells spreadsheet programs that read CSV as ANSI otherwise
    // that the file is UTF-8.
    if (bom)
        *pOut += "\xEF\xBB\xBF";
    *pOut += std::string(HEADER_COMMON) + "," + HEADER_SCIENTIFIC + "\r\n";
}

static void AppendCsvRecord(uint32_t, const ListedName& commonName,
                            const ListedName& scientificName, std::string* pOut)
{
    // import skips a row of separators only, as spreadsheets write empty
    // rows, and the header row again, with or without the byte-order mark
    // that a file joined on after another brings: a record that would read
    // as either is quoted, so that it comes back.
    const std::string& common = commonName.text;
    const bool headerLike =
        scientificName.text == HEADER_SCIENTIFIC &&
        (common == HEADER_COMMON || common == std::string("\xEF\xBB\xBF") + HEADER_COMMON);
    const bool quote = (common.empty() && scientificName.text.empty()) || headerLike;
    AppendCsvField(pOut, commonName.text, quote);
    pOut->push_back(',');
    AppendCsvField(pOut, scientificName.text, quote);
    *pOut += "\r\n";
}

static void EndCsv(uint32_t, std::string*) {}

static const char SEPARATORS[] = {',', ';', '\t'};

static bool IsSeparator(int c)
{
    return c == ',' || c == ';' || c == '\t';
}

static std::string SeparatorText(char separator)
{
    return separator == '\t' ? "a tab" : std::string("'") + separator + "'";
}

static std::string NameTooLong(uint64_t line, bool common)
{
    return LineText(line, std::string(common ? "the common" : "the scientific") +
                              " name is longer than " + std::to_string(NAME_TEXT_LIMIT) +
                              " bytes; a name holds at most 63");
}

static std::string FieldCountText(size_t fields)
{
    return std::to_string(fields) + (fields == 1 ? " field" : " fields");
}

// Takes the blank lines that editors leave, mostly at the end.
static void SkipBlankLines(InputReader* pIn)
{
    for (;;) {
        if (PeekInput(pIn) == '\n')
            TakeInput(pIn);
        else if (PeekInput(pIn) == '\r' && PeekInputAt(pIn, 1) == '\n') {
            TakeInput(pIn);
            TakeInput(pIn);
        } else
            return;
    }
}

// The first line, whole, without its line end: the header row, or with
// --no-header the first row. It is held to pick the separator and to name
// the columns in messages, so it is bounded like a record. The separator
// is not known yet, so a quote opens a quoted field where it follows any
// of them.
static bool TakeFirstLine(InputReader* pIn, bool noHeader, std::string* pLine, std::string* pError)
{
    const char* row = noHeader ? "the first row" : "the header row";
    const uint64_t line = pIn->line;
    bool quoted = false;
    bool fieldStart = true;
    bool loneReturn = false;
    pLine->clear();
    for (int c = PeekInput(pIn); c >= 0 && (quoted || c != '\n'); c = PeekInput(pIn)) {
        pLine->push_back(char(TakeInput(pIn)));
        if (pLine->size() > RECORD_TEXT_LIMIT) {
            *pError = LineText(line, std::string(row) + " is longer than " +
                                         std::to_string(RECORD_TEXT_LIMIT) + " bytes, more than " +
                                         (noHeader ? "any record" : "any header") + " needs");
            return false;
        }
        if (quoted) {
            if (c == '"' && PeekInput(pIn) == '"')
                pLine->push_back(char(TakeInput(pIn)));
            else if (c == '"')
                quoted = false;
            continue;
        }
        quoted = c == '"' && fieldStart;
        fieldStart = IsSeparator(c);
        // Lines that end in a carriage return alone would all run together
        // into one row.
        loneReturn = loneReturn || (c == '\r' && PeekInput(pIn) != '\n');
    }
    if (quoted) {
        *pError = LineText(line, std::string("a quoted field of ") + row + " is not closed");
        return false;
    }
    TakeInput(pIn);
    if (!pLine->empty() && pLine->back() == '\r')
        pLine->pop_back();
    if (loneReturn) {
        *pError = LineText(line, "a carriage return without a line feed (lines that end in "
                                 "CR alone, or in CR CR LF, run together); save the file "
                                 "again with LF or CRLF line ends (CSV UTF-8, say)");
        return false;
    }
    return true;
}

enum SplitResult {
    SPLIT_DONE,
    SPLIT_UNCLEAN,  // text after a closing quote
    SPLIT_TOO_MANY, // more than FIELD_COUNT_LIMIT fields; *pCount has them all
};

// The first line cut at `separator` by the rules of CSV: a field that
// begins with a quote is quoted, and in any other a quote is a character.
static SplitResult SplitLine(const std::string& line, char separator,
                             std::vector<std::string>* pFields, std::vector<bool>* pQuoted,
                             size_t* pCount)
{
    pFields->assign(1, std::string());
    pQuoted->assign(1, false);
    *pCount = 1;
    for (size_t i = 0; i < line.size(); i++) {
        const char c = line[i];
        if (c == separator) {
            ++*pCount;
            if (*pCount <= FIELD_COUNT_LIMIT) {
                pFields->emplace_back();
                pQuoted->push_back(false);
            }
        } else if (*pCount > FIELD_COUNT_LIMIT) {
            continue;
        } else if (c == '"' && pFields->back().empty() && !pQuoted->back() &&
                   (i == 0 || line[i - 1] == separator)) {
            pQuoted->back() = true;
            size_t close = i + 1;
            for (; close < line.size(); close++) {
                if (line[close] == '"' && close + 1 < line.size() && line[close + 1] == '"')
                    pFields->back().push_back(line[close++]);
                else if (line[close] == '"')
                    break;
                else
                    pFields->back().push_back(line[close]);
            }
            i = close;
            if (i + 1 < line.size() && line[i + 1] != separator)
                return SPLIT_UNCLEAN;
        } else {
            pFields->back().push_back(c);
        }
    }
    return *pCount > FIELD_COUNT_LIMIT ? SPLIT_TOO_MANY : SPLIT_DONE;
}

// "sep=;" and the like, the line Excel reads and writes to name the
// separator: its separator, '?' for one import does not read, or 0 where
// the line is no such line.
static char SeparatorLine(const std::string& line)
{
    if (line.size() < 5 || line.compare(0, 4, "sep=") != 0)
        return 0;
    const std::string named = line.substr(4);
    if (named == "\\t")
        return '\t';
    if (named.size() != 1)
        return 0;
    return IsSeparator(named[0]) ? named[0] : '?';
}

// What the header row or the first row gave.
struct FirstLine {
    uint64_t line;
    std::string text;
    char separator;
    std::vector<std::string> fields;
    std::vector<bool> quoted;
};

// Where the names come from, for standard error.
static void NoteColumns(ParseState* pState, const FirstLine& first)
{
    const auto from = [&](size_t column) {
        std::string text = "column " + std::to_string(column + 1);
        if (!pState->noHeader)
            text += " " + QuotedForMessage(first.fields[column]);
        return text;
    };
    const size_t others = first.fields.size() - 2;
    pState->columns = std::string(pState->noHeader ? "no header row: " : "") +
                      "common names from " + from(pState->commonColumn) +
                      ", scientific names from " + from(pState->scientificColumn) +
                      ", separated by " + SeparatorText(first.separator);
    if (others > 0)
        pState->columns += "; " + std::to_string(others) +
                           (others == 1 ? " other column ignored" : " other columns ignored");
}

// The columns by the names of the header row. *pWhy is the reason where
// they are not found under this separator.
static bool FindNamedColumns(const ParseState& state, const FirstLine& first, size_t column[2],
                             std::string* pWhy, bool* pFinal)
{
    const size_t fields = first.fields.size();
    if (!state.columnsChosen) {
        size_t found[3] = {0, 0, 0};
        size_t at[3] = {0, 0, 0};
        for (size_t i = 0; i < fields; i++) {
            const NameColumn which = ColumnNamed(first.fields[i]);
            if (found[which]++ == 0)
                at[which] = i;
        }
        if (found[COLUMN_COMMON] == 0 || found[COLUMN_SCIENTIFIC] == 0) {
            // Where one column is named and the other is not, as after a
            // typo, the message names the one that is missing.
            if ((found[COLUMN_COMMON] == 0) != (found[COLUMN_SCIENTIFIC] == 0))
                *pWhy = std::string("has no column \"") +
                        (found[COLUMN_COMMON] == 0 ? HEADER_COMMON : HEADER_SCIENTIFIC) +
                        "\" (the columns are found by these names, in any case and spacing, "
                        "with '_' or '-' for a space; --columns names others)";
            return false;
        }
        if (found[COLUMN_COMMON] > 1 || found[COLUMN_SCIENTIFIC] > 1) {
            *pWhy = std::string("has two columns of ") +
                    (found[COLUMN_COMMON] > 1 ? "common" : "scientific") + " names";
            *pFinal = true;
            return false;
        }
        column[0] = at[COLUMN_COMMON];
        column[1] = at[COLUMN_SCIENTIFIC];
        return true;
    }
    const ColumnChoice& choice = state.columnChoice;
    const std::string* asked[2] = {&choice.commonName, &choice.scientificName};
    const size_t numbers[2] = {choice.commonNumber, choice.scientificNumber};
    for (int which = 0; which < 2; which++) {
        if (numbers[which] != 0) {
            if (numbers[which] > fields) {
                *pWhy = "has " + FieldCountText(fields) + ", and --columns asks for column " +
                        std::to_string(numbers[which]);
                return false;
            }
            column[which] = numbers[which] - 1;
            continue;
        }
        const std::string folded = FoldedColumnName(*asked[which]);
        size_t matches = 0;
        for (size_t i = 0; i < fields; i++) {
            if (FoldedColumnName(first.fields[i]) == folded && matches++ == 0)
                column[which] = i;
        }
        if (matches != 1) {
            *pWhy = (matches == 0 ? "has no column " : "has two columns ") +
                    QuotedForMessage(*asked[which]) + " (--columns)";
            *pFinal = matches > 1;
            return false;
        }
    }
    if (column[0] == column[1]) {
        *pWhy = "has one column " + QuotedForMessage(first.fields[column[0]]) +
                " for both names (--columns)";
        *pFinal = true;
        return false;
    }
    return true;
}

// Cuts the first line by the separator that gives the columns: the one a
// sep= line named, or else the first of ',', ';' and a tab under which the
// columns are found. Columns by number only, as with --no-header, take the
// separator that cuts the line into the most fields.
static bool ChooseSeparator(ParseState* pState, FirstLine* pFirst, char named, std::string* pError)
{
    const bool byNumber =
        pState->noHeader || (pState->columnsChosen && pState->columnChoice.commonNumber != 0 &&
                             pState->columnChoice.scientificNumber != 0);
    const char* const candidates = named ? &named : SEPARATORS;
    const size_t count = named ? 1 : sizeof SEPARATORS;
    std::string why;
    size_t bestFields = 0;
    char tooMany = 0;
    size_t tooManyCount = 0;
    for (size_t i = 0; i < count; i++) {
        FirstLine tried = *pFirst;
        tried.separator = candidates[i];
        size_t fields = 0;
        const SplitResult split =
            SplitLine(pFirst->text, tried.separator, &tried.fields, &tried.quoted, &fields);
        if (split == SPLIT_TOO_MANY && !tooMany) {
            tooMany = tried.separator;
            tooManyCount = fields;
        }
        if (split != SPLIT_DONE)
            continue;
        size_t column[2] = {0, 1};
        bool final = false;
        std::string reason;
        if (!pState->noHeader && !FindNamedColumns(*pState, tried, column, &reason, &final)) {
            if (why.empty())
                why = reason;
            if (final) {
                *pError = LineText(pFirst->line, "the header row " + reason);
                return false;
            }
            continue;
        }
        if (pState->noHeader && pState->columnsChosen) {
            column[0] = pState->columnChoice.commonNumber - 1;
            column[1] = pState->columnChoice.scientificNumber - 1;
        }
        if (byNumber && tried.fields.size() <= bestFields)
            continue;
        if (pState->noHeader &&
            (column[0] >= tried.fields.size() || column[1] >= tried.fields.size())) {
            if (why.empty())
                why = FieldCountText(tried.fields.size());
            continue;
        }
        bestFields = tried.fields.size();
        *pFirst = tried;
        pState->commonColumn = column[0];
        pState->scientificColumn = column[1];
        if (!byNumber)
            break;
    }
    if (bestFields > 0)
        return true;
    const std::string separators = named ? SeparatorText(named) : std::string("',', ';' or a tab");
    if (tooMany) {
        *pError = LineText(pFirst->line,
                           std::string(pState->noHeader ? "the first row" : "the header row") +
                               " has " + std::to_string(tooManyCount) + " fields separated by " +
                               SeparatorText(tooMany) + "; a row may have at most " +
                               std::to_string(FIELD_COUNT_LIMIT));
    } else if (pState->noHeader) {
        const size_t last = pState->columnsChosen ? std::max(pState->columnChoice.commonNumber,
                                                             pState->columnChoice.scientificNumber)
                                                  : 2;
        *pError =
            LineText(pFirst->line,
                     "the first row has " + (why.empty() ? std::string("no clean fields") : why) +
                         " separated by " + separators +
                         ", where the names are taken from columns up to " + std::to_string(last));
    } else if (!why.empty()) {
        *pError =
            LineText(pFirst->line, "the header row " + QuotedForMessage(pFirst->text) + " " + why);
    } else {
        *pError = LineText(pFirst->line, "the header row " + QuotedForMessage(pFirst->text) +
                                             " has no column \"Common Name\" and \"Scientific "
                                             "Name\", separated by " +
                                             separators + OtherFormatHint(pFirst->text, "CSV"));
    }
    return false;
}

// The first row as a record, where there is no header.
static bool HoldFirstRow(ParseState* pState, const FirstLine& first, std::string* pError)
{
    bool anyText = false;
    for (size_t i = 0; i < first.fields.size(); i++)
        anyText = anyText || first.quoted[i] || !first.fields[i].empty();
    if (!anyText) {
        AddLine(&pState->emptyRows, first.line);
        return true;
    }
    const std::string& common = first.fields[pState->commonColumn];
    const std::string& scientific = first.fields[pState->scientificColumn];
    if (common.size() > NAME_TEXT_LIMIT || scientific.size() > NAME_TEXT_LIMIT) {
        *pError = NameTooLong(first.line, common.size() > NAME_TEXT_LIMIT);
        return false;
    }
    pState->firstRow.commonName = common;
    pState->firstRow.scientificName = scientific;
    pState->firstRow.line = first.line;
    pState->firstRowHeld = true;
    return true;
}

// Reads the header row, or with --no-header the first row, after a sep=
// line where there is one: the separator, the columns, and where the
// names come from. PARSE_END where the input holds nothing else.
static ParseResult ReadHeader(InputReader* pIn, ParseState* pState, std::string* pError)
{
    SkipBlankLines(pIn);
    if (PeekInput(pIn) < 0)
        return PARSE_END;
    FirstLine first;
    first.line = pIn->line;
    if (!TakeFirstLine(pIn, pState->noHeader, &first.text, pError))
        return PARSE_ERROR;
    const char named = SeparatorLine(first.text);
    if (named == '?') {
        *pError = LineText(first.line, QuotedForMessage(first.text) +
                                           " names a separator that import does not read; it "
                                           "reads ',', ';' or a tab");
        return PARSE_ERROR;
    }
    if (named) {
        pState->sepLine = first.text;
        SkipBlankLines(pIn);
        if (PeekInput(pIn) < 0)
            return PARSE_END;
        first.line = pIn->line;
        if (!TakeFirstLine(pIn, pState->noHeader, &first.text, pError))
            return PARSE_ERROR;
    }
    if (!ChooseSeparator(pState, &first, named, pError))
        return PARSE_ERROR;
    pState->separator = first.separator;
    pState->fields = first.fields.size();
    const std::string canonical = std::string(HEADER_COMMON) + "," + HEADER_SCIENTIFIC;
    if (pState->noHeader || pState->columnsChosen || first.text != canonical)
        NoteColumns(pState, first);
    if (pState->noHeader)
        return HoldFirstRow(pState, first, pError) ? PARSE_RECORD : PARSE_ERROR;
    pState->headerFields = first.fields;
    pState->headerQuoted = first.quoted;
    return PARSE_RECORD;
}

// True where the line ahead, after `skip` bytes of a byte-order mark, is
// `text` whole, up to its line end or the input's.
static bool LineAheadIs(InputReader* pIn, size_t skip, const std::string& text)
{
    for (size_t i = 0; i < text.size(); i++)
        if (PeekInputAt(pIn, skip + i) != static_cast<unsigned char>(text[i]))
            return false;
    const int end = PeekInputAt(pIn, skip + text.size());
    return end < 0 || end == '\n' ||
           (end == '\r' && PeekInputAt(pIn, skip + text.size() + 1) == '\n');
}

// One row: the two name fields kept, the others only counted, each field
// held against the header row's. It is refused as soon as it grows past
// what a record could need.
struct RowReader {
    InputReader* pIn;
    const ParseState* pState;
    ParsedRecord* pRecord;
    uint64_t start; // pIn->taken where the row began
    size_t fields;
    size_t fieldLength;  // bytes of the field being read
    bool anyText;        // a field so far was quoted or held a character
    bool sameAsHeader;   // every field so far is the header's
    char otherSeparator; // a separator of another kind seen in a field, or 0
    // A byte-order mark that opens the row, where a file was put after
    // another: the row is the header again all the same.
    size_t markLength;
    std::string* pError;
};

// The bytes of the field being read that stand for the header's: all but
// a byte-order mark that opens the row.
static size_t HeldLength(const RowReader& row)
{
    return row.fields == 1 ? row.fieldLength - row.markLength : row.fieldLength;
}

static std::string RowTooLong(const RowReader& row)
{
    return LineText(row.pRecord->line, "a row longer than " + std::to_string(RECORD_TEXT_LIMIT) +
                                           " bytes, more than any record needs");
}

// Appends `length` bytes at `p` to the field being read, where it is a
// name, and holds them against the header's field.
static bool Keep(RowReader* pRow, const unsigned char* p, size_t length)
{
    const ParseState* pState = pRow->pState;
    const size_t field = pRow->fields - 1;
    if (pRow->pIn->taken + length - pRow->start > RECORD_TEXT_LIMIT) {
        *pRow->pError = RowTooLong(*pRow);
        return false;
    }
    pRow->anyText = true;
    // The mark is the start of the first field's first run.
    const size_t mark = field == 0 && pRow->fieldLength == 0 ? pRow->markLength : 0;
    pRow->fieldLength += length;
    if (pRow->sameAsHeader) {
        const std::string& header = pState->headerFields[field];
        const size_t held = HeldLength(*pRow);
        pRow->sameAsHeader = held <= header.size() && memcmp(header.data() + held - (length - mark),
                                                             p + mark, length - mark) == 0;
    }
    std::string* pName = field == pState->commonColumn       ? &pRow->pRecord->commonName
                         : field == pState->scientificColumn ? &pRow->pRecord->scientificName
                                                             : nullptr;
    if (!pName)
        return true;
    if (pName->size() + length > NAME_TEXT_LIMIT) {
        *pRow->pError = NameTooLong(pRow->pRecord->line, field == pState->commonColumn);
        return false;
    }
    pName->append((const char*)p, length);
    return true;
}

static bool IsOtherSeparator(const RowReader& row, int c)
{
    return c != row.pState->separator && IsSeparator(c);
}

static bool TakeQuotedField(RowReader* pRow)
{
    InputReader* pIn = pRow->pIn;
    const uint64_t start = pIn->line;
    TakeInput(pIn); // the opening quote
    pRow->anyText = true;
    for (;;) {
        const unsigned char* run = nullptr;
        const size_t available = PeekRun(pIn, &run);
        if (available == 0) {
            *pRow->pError = LineText(start, "a quoted field is not closed");
            return false;
        }
        size_t length = 0;
        while (length < available && run[length] != '"')
            length++;
        if (length > 0) {
            if (!Keep(pRow, run, length))
                return false;
            TakeRun(pIn, length);
            continue;
        }
        TakeInput(pIn);
        if (PeekInput(pIn) != '"')
            break;
        const unsigned char quote = '"';
        if (!Keep(pRow, &quote, 1))
            return false;
        TakeInput(pIn);
    }
    const int next = PeekInput(pIn);
    if (next >= 0 && next != pRow->pState->separator && next != '\r' && next != '\n') {
        const std::string what =
            IsOtherSeparator(*pRow, next)
                ? SeparatorText(char(next)) + " after a quoted field, where the header row " +
                      "is separated by " + SeparatorText(pRow->pState->separator)
                : std::string("text after the closing quote of a field");
        *pRow->pError = LineText(pIn->line, what);
        return false;
    }
    return true;
}

// A table of bytes, made when the program is compiled.
struct ByteSet {
    bool has[256];
};

static constexpr ByteSet MakeByteSet(const char* bytes)
{
    ByteSet set = {};
    for (; *bytes; bytes++)
        set.has[static_cast<unsigned char>(*bytes)] = true;
    return set;
}

// The bytes that end a run of plain text in a field that is not quoted:
// the line ends and the separators of every kind (SEPARATORS).
static constexpr ByteSet ENDS_BARE_TEXT = MakeByteSet("\n\r,;\t");

// A field that does not begin with a quote ends at the separator or the
// line end; a quote in it is one of its characters, as spreadsheets read
// `12" pot`.
static bool TakeBareField(RowReader* pRow)
{
    InputReader* pIn = pRow->pIn;
    const char separator = pRow->pState->separator;
    for (;;) {
        const unsigned char* run = nullptr;
        const size_t available = PeekRun(pIn, &run);
        size_t length = 0;
        while (length < available && !ENDS_BARE_TEXT.has[run[length]])
            length++;
        if (length > 0) {
            if (!Keep(pRow, run, length))
                return false;
            TakeRun(pIn, length, false);
        }
        if (length == available) {
            if (available == 0)
                return true;
            continue;
        }
        const unsigned char c = run[length];
        if (c == static_cast<unsigned char>(separator) || c == '\r' || c == '\n')
            return true;
        if (!pRow->otherSeparator)
            pRow->otherSeparator = char(c);
        if (!Keep(pRow, run + length, 1))
            return false;
        TakeRun(pIn, 1, false);
    }
}

// Takes a line end at the reader: LF or CRLF. False where a CR stands
// alone, which CSV allows only inside quotes.
static bool TakeLineEnd(InputReader* pIn, std::string* pError)
{
    const int first = TakeInput(pIn);
    if (first != '\r')
        return true;
    if (TakeInput(pIn) == '\n')
        return true;
    *pError = LineText(pIn->line, "a carriage return outside quotes");
    return false;
}

// Reads one row, up to and including its line end.
static bool TakeRow(RowReader* pRow)
{
    InputReader* pIn = pRow->pIn;
    const ParseState* pState = pRow->pState;
    for (;;) {
        pRow->fields++;
        pRow->fieldLength = 0;
        const bool quoted = PeekInput(pIn) == '"';
        const size_t field = pRow->fields - 1;
        pRow->sameAsHeader = pRow->sameAsHeader && field < pState->headerFields.size() &&
                             quoted == pState->headerQuoted[field];
        const bool taken = quoted ? TakeQuotedField(pRow) : TakeBareField(pRow);
        if (!taken)
            return false;
        pRow->sameAsHeader =
            pRow->sameAsHeader && HeldLength(*pRow) == pState->headerFields[field].size();
        if (PeekInput(pIn) != pState->separator)
            break;
        TakeInput(pIn);
        if (pIn->taken - pRow->start > RECORD_TEXT_LIMIT) {
            *pRow->pError = RowTooLong(*pRow);
            return false;
        }
    }
    pRow->sameAsHeader = pRow->sameAsHeader && pRow->fields == pState->headerFields.size();
    return PeekInput(pIn) < 0 || TakeLineEnd(pIn, pRow->pError);
}

static ParseResult ReadCsvRecord(InputReader* pIn, ParseState* pState, ParsedRecord* pRecord,
                                 std::string* pError)
{
    if (pState->stage == 0) {
        const ParseResult header = ReadHeader(pIn, pState, pError);
        if (header != PARSE_RECORD)
            return header;
        pState->stage = 1;
    }
    if (pState->firstRowHeld) {
        pState->firstRowHeld = false;
        *pRecord = pState->firstRow;
        return PARSE_RECORD;
    }
    for (;;) {
        SkipBlankLines(pIn);
        if (PeekInput(pIn) < 0)
            return PARSE_END;
        pRecord->line = pIn->line;
        pRecord->commonName.clear();
        pRecord->scientificName.clear();
        const bool marked =
            PeekInput(pIn) == 0xEF && PeekInputAt(pIn, 1) == 0xBB && PeekInputAt(pIn, 2) == 0xBF;
        // The separator's line again starts another export, not a record.
        if (!pState->sepLine.empty() && LineAheadIs(pIn, marked ? 3 : 0, pState->sepLine)) {
            while (PeekInput(pIn) >= 0 && TakeInput(pIn) != '\n') {
            }
            AddLine(&pState->repeatedSepLines, pRecord->line);
            continue;
        }
        RowReader row = {};
        row.pIn = pIn;
        row.pState = pState;
        row.pRecord = pRecord;
        row.start = pIn->taken;
        row.sameAsHeader = !pState->noHeader;
        row.markLength = marked ? 3 : 0;
        row.pError = pError;
        if (!TakeRow(&row))
            return PARSE_ERROR;
        if (!row.anyText) {
            AddLine(&pState->emptyRows, pRecord->line);
            continue;
        }
        if (row.sameAsHeader) {
            AddLine(&pState->repeatedHeaders, pRecord->line);
            continue;
        }
        if (row.fields == pState->fields)
            return PARSE_RECORD;
        std::string what = FieldCountText(row.fields) + " where the " +
                           (pState->noHeader ? "first row" : "header row") + " has " +
                           std::to_string(pState->fields);
        if (row.fields > pState->fields)
            what += " (a name that holds " + SeparatorText(pState->separator) + " is quoted)";
        else if (row.otherSeparator)
            what += ", separated by " + SeparatorText(pState->separator) + ", and this row by " +
                    SeparatorText(row.otherSeparator);
        *pError = LineText(pRecord->line, what);
        return PARSE_ERROR;
    }
}

const ListFormat CSV_FORMAT = {"CSV",    "--csv",         true,   false,
                               StartCsv, AppendCsvRecord, EndCsv, ReadCsvRecord};
