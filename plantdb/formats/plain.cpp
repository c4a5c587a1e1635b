// Plain lines: the common name, a tab, the scientific name, one record a
// line. Escapes keep the line and the tab unambiguous and the terminal
// safe, whatever bytes a damaged file holds.
#include <cstdio>

#include "formats/columns.h"
#include "formats/formats.h"
#include "formats/text.h"

static void AppendEscape(std::string* pLine, unsigned value)
{
    char escaped[8];
    snprintf(escaped, sizeof escaped, "\\x%02X", value);
    *pLine += escaped;
}

// Writes a name so that import gives back its bytes: its text where that
// is safe to show and comes back as the same bytes, escapes otherwise.
static void AppendPlainField(std::string* pLine, const ListedName& name)
{
    for (const NameCharacter& character : name.characters) {
        const uint32_t c = character.c;
        if (!character.exact || (c >= 0x80 && c <= 0x9F) || c == 0xFEFF) {
            // Bytes the code page leaves undefined, or that would come back
            // otherwise, go out as they are stored. So do the C1 controls:
            // some terminals act on them (U+009B starts a control
            // sequence), so a name could steer one. And so does U+FEFF,
            // unseen, which import takes for a byte-order mark where it
            // opens a listing.
            for (size_t i = 0; i < character.bytesSize; i++)
                AppendEscape(pLine, (unsigned char)name.bytes[character.bytesAt + i]);
        } else if (c == '\\') {
            *pLine += "\\\\";
        } else if (c == '\t') {
            *pLine += "\\t";
        } else if (c == '\n') {
            *pLine += "\\n";
        } else if (c == '\r') {
            *pLine += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            AppendEscape(pLine, c);
        } else {
            pLine->append(name.text, character.textAt, character.textSize);
        }
    }
}

static void StartPlain(bool, std::string*) {}

static void AppendPlainRecord(uint32_t, const ListedName& commonName,
                              const ListedName& scientificName, std::string* pOut)
{
    AppendPlainField(pOut, commonName);
    pOut->push_back('\t');
    AppendPlainField(pOut, scientificName);
    pOut->push_back('\n');
}

static void EndPlain(uint32_t, std::string*) {}

// Undoes the escape at `*pAt`, after a backslash. False for one list never
// writes.
static bool TakeEscape(const std::string& text, size_t* pAt, uint64_t line, std::string* pName,
                       std::vector<StoredByte>* pStored, std::string* pError)
{
    const int c = *pAt < text.size() ? (unsigned char)text[(*pAt)++] : -1;
    switch (c) {
    case '\\':
        pName->push_back('\\');
        return true;
    case 't':
        pName->push_back('\t');
        return true;
    case 'n':
        pName->push_back('\n');
        return true;
    case 'r':
        pName->push_back('\r');
        return true;
    case 'x': {
        const int high = *pAt < text.size() ? HexDigitValue(text[*pAt]) : -1;
        const int low = high >= 0 && *pAt + 1 < text.size() ? HexDigitValue(text[*pAt + 1]) : -1;
        const unsigned value = unsigned(high * 16 + low);
        // \xHH is the byte HH as it is stored. Below 0x80 that is the
        // character U+00HH in every code page; above, it may be part of a
        // character or of none, so it is kept as it is.
        if (low >= 0 && value < 0x80)
            pName->push_back(char(value));
        else if (low >= 0)
            pStored->push_back({pName->size(), (unsigned char)value});
        if (low >= 0) {
            *pAt += 2;
            return true;
        }
        *pError = LineText(line, "\\x needs two hexadecimal digits");
        return false;
    }
    case -1:
        *pError = LineText(line, "a backslash ends the line");
        return false;
    default: {
        const std::string escape =
            c > 0x20 && c < 0x7F ? " \\" + std::string(1, char(c)) : " after a backslash";
        *pError =
            LineText(line, "unknown escape" + escape + " (a backslash in a name is written \\\\)");
        return false;
    }
    }
}

// One line, without its line end. A line is held whole, so it is refused
// once it is longer than any record could need.
static bool TakeLine(InputReader* pIn, std::string* pLine, std::string* pError)
{
    const uint64_t line = pIn->line;
    pLine->clear();
    for (int c = TakeInput(pIn); c >= 0 && c != '\n'; c = TakeInput(pIn)) {
        if (pLine->size() == RECORD_TEXT_LIMIT) {
            *pError = LineText(line, "longer than " + std::to_string(RECORD_TEXT_LIMIT) +
                                         " bytes, more than any record needs");
            return false;
        }
        pLine->push_back(char(c));
    }
    // A line may end in CRLF, as an editor on Windows saves it: list
    // never writes a CR of its own.
    if (!pLine->empty() && pLine->back() == '\r')
        pLine->pop_back();
    return true;
}

static bool ParseLine(const std::string& text, ParsedRecord* pRecord, std::string* pError)
{
    pRecord->commonName.clear();
    pRecord->scientificName.clear();
    pRecord->commonStored.clear();
    pRecord->scientificStored.clear();
    std::string* pName = &pRecord->commonName;
    for (size_t at = 0; at < text.size();) {
        const char c = text[at++];
        if (c == '\t' && pName == &pRecord->scientificName) {
            *pError = LineText(pRecord->line, "a second tab (a tab in a name is written \\t)");
            return false;
        }
        if (c == '\r') {
            *pError = LineText(pRecord->line,
                               "a carriage return inside the line (lines end in LF or CRLF, and a "
                               "carriage return in a name is written \\r)");
            return false;
        }
        if (c == '\t')
            pName = &pRecord->scientificName;
        else if (c == '\\' &&
                 !TakeEscape(text, &at, pRecord->line, pName,
                             pName == &pRecord->commonName ? &pRecord->commonStored
                                                           : &pRecord->scientificStored,
                             pError))
            return false;
        else if (c != '\\')
            pName->push_back(c);
    }
    if (pName == &pRecord->commonName) {
        *pError = LineText(pRecord->line, "no tab between the common and the scientific name");
        return false;
    }
    return true;
}

static ParseResult ReadPlainRecord(InputReader* pIn, ParseState* pState, ParsedRecord* pRecord,
                                   std::string* pError)
{
    std::string text;
    do {
        if (PeekInput(pIn) < 0)
            return PARSE_END;
        pRecord->line = pIn->line;
        if (!TakeLine(pIn, &text, pError))
            return PARSE_ERROR;
    } while (text.empty()); // blank lines, as editors leave them at the end
    const bool first = pState->stage == 0;
    pState->stage = 1;
    // The first line tells a file of another format, above all the tab
    // separated one with a header, which would parse here with the header
    // as a plant and the quotes in the names.
    if (first && HeaderNamesBothColumns(text, '\t')) {
        *pError = LineText(pRecord->line, "a header row, which plain input does not have" +
                                              OtherFormatHint(text, PLAIN_FORMAT.name));
        return PARSE_ERROR;
    }
    if (!ParseLine(text, pRecord, pError)) {
        if (first)
            *pError += OtherFormatHint(text, PLAIN_FORMAT.name);
        return PARSE_ERROR;
    }
    return PARSE_RECORD;
}

const ListFormat PLAIN_FORMAT = {"plain",    nullptr,           false,    true,
                                 StartPlain, AppendPlainRecord, EndPlain, ReadPlainRecord};
