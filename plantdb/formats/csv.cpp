// CSV as RFC 4180 has it: a header row, CRLF line ends, and a field quoted
// where it holds a comma, a quote or a line break. Nothing else is changed:
// a name that a spreadsheet would take for a formula is written as it is,
// so that import reads back exactly what list wrote.
#include <cstring>
#include <vector>

#include "formats/columns.h"
#include "formats/formats.h"

static const char HEADER_COMMON[] = "Common Name";
static const char HEADER_SCIENTIFIC[] = "Scientific Name";

static void AppendCsvField(std::string* pLine, const std::string& name)
{
    // One pass over the name (which holds no NUL): find_first_of would
    // search the set once for each of its characters, list's largest cost.
    if (strcspn(name.c_str(), ",\"\r\n") == name.size()) {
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
    AppendCsvField(pOut, commonName.text);
    pOut->push_back(',');
    AppendCsvField(pOut, scientificName.text);
    *pOut += "\r\n";
}

static void EndCsv(uint32_t, std::string*) {}

static const char SEPARATORS[] = {',', ';', '\t'};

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

// The header row, whole, without its line end. It is held to pick the
// separator and to name the columns in messages, so it is bounded like a
// record.
static bool TakeHeaderLine(InputReader* pIn, std::string* pLine, std::string* pError)
{
    const uint64_t line = pIn->line;
    bool quoted = false;
    for (int c = PeekInput(pIn); c >= 0 && (quoted || c != '\n'); c = PeekInput(pIn)) {
        pLine->push_back(char(TakeInput(pIn)));
        quoted ^= c == '"';
        if (pLine->size() > RECORD_TEXT_LIMIT) {
            *pError = LineText(line, "the header row is longer than " +
                                         std::to_string(RECORD_TEXT_LIMIT) +
                                         " bytes, more than any header needs");
            return false;
        }
    }
    if (quoted) {
        *pError = LineText(line, "a quoted field of the header row is not closed");
        return false;
    }
    TakeInput(pIn);
    if (!pLine->empty() && pLine->back() == '\r')
        pLine->pop_back();
    // Lines that end in a carriage return alone would all run together
    // into one header row.
    for (const char c : *pLine) {
        quoted ^= c == '"';
        if (c == '\r' && !quoted) {
            *pError = LineText(line, "a carriage return without a line feed (lines that end in "
                                     "CR alone, or in CR CR LF, run together); save the file "
                                     "again with LF or CRLF line ends (CSV UTF-8, say)");
            return false;
        }
    }
    return true;
}

// The header cut at `separator` by the rules of CSV. False where it does
// not cut cleanly there, or into more fields than a row may have.
static bool SplitHeader(const std::string& line, char separator, std::vector<std::string>* pFields)
{
    pFields->assign(1, std::string());
    for (size_t i = 0; i < line.size(); i++) {
        const char c = line[i];
        if (c == separator) {
            if (pFields->size() == FIELD_COUNT_LIMIT)
                return false;
            pFields->emplace_back();
        } else if (c == '"' && pFields->back().empty()) {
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
                return false;
        } else {
            pFields->back().push_back(c);
        }
    }
    return true;
}

// Picks the separator under which the header names both columns, each
// once, and notes where the names come from.
static bool ReadHeader(InputReader* pIn, ParseState* pState, std::string* pError)
{
    SkipBlankLines(pIn);
    const uint64_t line = pIn->line;
    std::string text;
    if (!TakeHeaderLine(pIn, &text, pError))
        return false;
    std::vector<std::string> fields;
    // Where one column is named and the other is not, as after a typo, the
    // message names the one that is missing.
    const char* missing = nullptr;
    for (const char separator : SEPARATORS) {
        if (!SplitHeader(text, separator, &fields))
            continue;
        size_t found[3] = {0, 0, 0};
        size_t column[3] = {0, 0, 0};
        for (size_t i = 0; i < fields.size(); i++) {
            const NameColumn which = ColumnNamed(fields[i]);
            if (found[which]++ == 0)
                column[which] = i;
        }
        if (!missing && (found[COLUMN_COMMON] == 0) != (found[COLUMN_SCIENTIFIC] == 0))
            missing = found[COLUMN_COMMON] == 0 ? HEADER_COMMON : HEADER_SCIENTIFIC;
        if (found[COLUMN_COMMON] == 0 || found[COLUMN_SCIENTIFIC] == 0)
            continue;
        if (found[COLUMN_COMMON] > 1 || found[COLUMN_SCIENTIFIC] > 1) {
            *pError =
                LineText(line, std::string("the header row has two columns of ") +
                                   (found[COLUMN_COMMON] > 1 ? "common" : "scientific") + " names");
            return false;
        }
        pState->separator = separator;
        pState->fields = fields.size();
        pState->commonColumn = column[COLUMN_COMMON];
        pState->scientificColumn = column[COLUMN_SCIENTIFIC];
        const std::string canonical = std::string(HEADER_COMMON) + "," + HEADER_SCIENTIFIC;
        if (text != canonical) {
            const auto from = [&](NameColumn which) {
                return "column " + std::to_string(column[which] + 1) + " " +
                       QuotedForMessage(fields[column[which]]);
            };
            const size_t others = fields.size() - 2;
            pState->columns = "common names from " + from(COLUMN_COMMON) +
                              ", scientific names from " + from(COLUMN_SCIENTIFIC) +
                              ", separated by " + SeparatorText(separator);
            if (others > 0)
                pState->columns +=
                    "; " + std::to_string(others) +
                    (others == 1 ? " other column ignored" : " other columns ignored");
        }
        return true;
    }
    if (missing) {
        *pError = LineText(line, "the header row " + QuotedForMessage(text) + " has no column \"" +
                                     missing +
                                     "\" (the columns are found by these names, in any case "
                                     "and spacing)");
        return false;
    }
    *pError = LineText(line, "the header row " + QuotedForMessage(text) +
                                 " has no column \"Common Name\" and \"Scientific Name\", "
                                 "separated by ',', ';' or a tab" +
                                 OtherFormatHint(text, "CSV"));
    return false;
}

// One row: the two name fields kept, the others only counted. It is
// refused as soon as it grows past what a record could need.
struct RowReader {
    InputReader* pIn;
    const ParseState* pState;
    ParsedRecord* pRecord;
    uint64_t start; // pIn->taken where the row began
    size_t fields;
    char otherSeparator; // a separator of another kind seen in a field, or 0
    std::string* pError;
};

// Appends `c` to the field being read, where it is a name.
static bool Keep(RowReader* pRow, int c)
{
    const ParseState* pState = pRow->pState;
    const size_t field = pRow->fields - 1;
    if (pRow->pIn->taken - pRow->start > RECORD_TEXT_LIMIT) {
        *pRow->pError =
            LineText(pRow->pRecord->line, "a row longer than " + std::to_string(RECORD_TEXT_LIMIT) +
                                              " bytes, more than any record needs");
        return false;
    }
    std::string* pName = field == pState->commonColumn       ? &pRow->pRecord->commonName
                         : field == pState->scientificColumn ? &pRow->pRecord->scientificName
                                                             : nullptr;
    if (!pName)
        return true;
    if (pName->size() == NAME_TEXT_LIMIT) {
        *pRow->pError = NameTooLong(pRow->pRecord->line, field == pState->commonColumn);
        return false;
    }
    pName->push_back(char(c));
    return true;
}

static bool IsOtherSeparator(const RowReader& row, int c)
{
    return c != row.pState->separator && (c == ',' || c == ';' || c == '\t');
}

static bool TakeQuotedField(RowReader* pRow)
{
    InputReader* pIn = pRow->pIn;
    const uint64_t start = pIn->line;
    TakeInput(pIn); // the opening quote
    for (;;) {
        const int c = TakeInput(pIn);
        if (c < 0) {
            *pRow->pError = LineText(start, "a quoted field is not closed");
            return false;
        }
        if (c == '"' && PeekInput(pIn) != '"')
            break;
        if (c == '"')
            TakeInput(pIn);
        if (!Keep(pRow, c))
            return false;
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

static bool TakeBareField(RowReader* pRow)
{
    InputReader* pIn = pRow->pIn;
    const char separator = pRow->pState->separator;
    for (int c = PeekInput(pIn); c >= 0 && c != separator && c != '\r' && c != '\n';
         c = PeekInput(pIn)) {
        if (c == '"') {
            *pRow->pError = LineText(pIn->line, "a quote inside a field that is not quoted");
            return false;
        }
        if (IsOtherSeparator(*pRow, c) && !pRow->otherSeparator)
            pRow->otherSeparator = char(c);
        if (!Keep(pRow, TakeInput(pIn)))
            return false;
    }
    return true;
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
    for (;;) {
        pRow->fields++;
        const bool taken = PeekInput(pIn) == '"' ? TakeQuotedField(pRow) : TakeBareField(pRow);
        if (!taken)
            return false;
        if (PeekInput(pIn) != pRow->pState->separator)
            break;
        TakeInput(pIn);
        if (pRow->fields == FIELD_COUNT_LIMIT) {
            *pRow->pError =
                LineText(pRow->pRecord->line, "more than " + std::to_string(FIELD_COUNT_LIMIT) +
                                                  " fields, where the header row has " +
                                                  std::to_string(pRow->pState->fields));
            return false;
        }
    }
    return PeekInput(pIn) < 0 || TakeLineEnd(pIn, pRow->pError);
}

static std::string FieldCountText(size_t fields)
{
    return std::to_string(fields) + (fields == 1 ? " field" : " fields");
}

static ParseResult ReadCsvRecord(InputReader* pIn, ParseState* pState, ParsedRecord* pRecord,
                                 std::string* pError)
{
    if (pState->stage == 0) {
        if (!ReadHeader(pIn, pState, pError))
            return PARSE_ERROR;
        pState->stage = 1;
    }
    SkipBlankLines(pIn);
    if (PeekInput(pIn) < 0)
        return PARSE_END;
    pRecord->line = pIn->line;
    pRecord->commonName.clear();
    pRecord->scientificName.clear();
    RowReader row = {pIn, pState, pRecord, pIn->taken, 0, 0, pError};
    if (!TakeRow(&row))
        return PARSE_ERROR;
    if (row.fields != pState->fields) {
        std::string what = FieldCountText(row.fields) + " where the header row has " +
                           std::to_string(pState->fields);
        if (row.fields > pState->fields)
            what += " (a name that holds " + SeparatorText(pState->separator) + " is quoted)";
        else if (row.otherSeparator)
            what += ", separated by " + SeparatorText(pState->separator) + ", and this row by " +
                    SeparatorText(row.otherSeparator);
        *pError = LineText(pRecord->line, what);
        return PARSE_ERROR;
    }
    return PARSE_RECORD;
}

const ListFormat CSV_FORMAT = {"CSV",    "--csv",         true,   false,
                               StartCsv, AppendCsvRecord, EndCsv, ReadCsvRecord};
