// CSV as RFC 4180 has it: a header row, CRLF line ends, and a field quoted
// where it holds a comma, a quote or a line break. Nothing else is changed:
// a name that a spreadsheet would take for a formula is written as it is,
// so that import reads back exactly what list wrote.
#include <vector>

#include "formats.h"

static const char HEADER_COMMON[] = "Common Name";
static const char HEADER_SCIENTIFIC[] = "Scientific Name";

static void AppendCsvField(std::string* pLine, const std::string& name)
{
    if (name.find_first_of(",\"\r\n") == std::string::npos) {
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

static bool TakeQuotedField(InputReader* pIn, std::string* pField, std::string* pError)
{
    const uint64_t start = pIn->line;
    TakeInput(pIn); // the opening quote
    for (;;) {
        const int c = TakeInput(pIn);
        if (c < 0) {
            *pError = LineText(start, "a quoted field is not closed");
            return false;
        }
        if (c == '"' && PeekInput(pIn) != '"')
            break;
        if (c == '"')
            TakeInput(pIn);
        pField->push_back(char(c));
    }
    const int next = PeekInput(pIn);
    if (next >= 0 && next != ',' && next != '\r' && next != '\n') {
        *pError = LineText(pIn->line, "text after the closing quote of a field");
        return false;
    }
    return true;
}

static bool TakeBareField(InputReader* pIn, std::string* pField, std::string* pError)
{
    for (int c = PeekInput(pIn); c >= 0 && c != ',' && c != '\r' && c != '\n'; c = PeekInput(pIn)) {
        if (c == '"') {
            *pError = LineText(pIn->line, "a quote inside a field that is not quoted");
            return false;
        }
        pField->push_back(char(TakeInput(pIn)));
    }
    return true;
}

// Reads one row, up to and including its line end.
static bool TakeRow(InputReader* pIn, std::vector<std::string>* pFields, std::string* pError)
{
    pFields->assign(1, std::string());
    for (;;) {
        std::string* pField = &pFields->back();
        const bool taken = PeekInput(pIn) == '"' ? TakeQuotedField(pIn, pField, pError)
                                                 : TakeBareField(pIn, pField, pError);
        if (!taken)
            return false;
        if (PeekInput(pIn) != ',')
            break;
        TakeInput(pIn);
        pFields->emplace_back();
    }
    return PeekInput(pIn) < 0 || TakeLineEnd(pIn, pError);
}

static ParseResult ReadCsvRecord(InputReader* pIn, ParseState* pState, ParsedRecord* pRecord,
                                 std::string* pError)
{
    std::vector<std::string> fields;
    if (pState->stage == 0) {
        SkipByteOrderMark(pIn);
        const bool empty = PeekInput(pIn) < 0;
        if (!empty && !TakeRow(pIn, &fields, pError))
            return PARSE_ERROR;
        if (empty || fields.size() != 2 || fields[0] != HEADER_COMMON ||
            fields[1] != HEADER_SCIENTIFIC) {
            *pError = LineText(1, std::string("the header row is not \"") + HEADER_COMMON + "," +
                                      HEADER_SCIENTIFIC + "\"");
            return PARSE_ERROR;
        }
        pState->stage = 1;
    }
    if (PeekInput(pIn) < 0)
        return PARSE_END;
    pRecord->line = pIn->line;
    if (!TakeRow(pIn, &fields, pError))
        return PARSE_ERROR;
    if (fields.size() != 2) {
        *pError =
            LineText(pRecord->line,
                     std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                         " where a record has 2, the common and the scientific name");
        return PARSE_ERROR;
    }
    pRecord->commonName = fields[0];
    pRecord->scientificName = fields[1];
    return PARSE_RECORD;
}

const ListFormat CSV_FORMAT = {"CSV",    "--csv",         true,   false,
                               StartCsv, AppendCsvRecord, EndCsv, ReadCsvRecord};
