// Plain lines: the common name, a tab, the scientific name, one record a
// line. Escapes keep the line and the tab unambiguous and the terminal
// safe, whatever bytes a damaged file holds.
#include <cstdio>

#include "formats.h"
#include "text.h"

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
        if (!character.exact || (c >= 0x80 && c <= 0x9F)) {
            // Bytes the code page leaves undefined, or that would come back
            // otherwise, go out as they are stored. So do the C1 controls:
            // some terminals act on them (U+009B starts a control
            // sequence), so a name could steer one.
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

// Undoes the escape after a backslash. False for one list never writes.
static bool TakeEscape(InputReader* pIn, uint64_t line, std::string* pName,
                       std::vector<StoredByte>* pStored, std::string* pError)
{
    const int c = TakeInput(pIn);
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
        const int high = HexDigitValue(TakeInput(pIn));
        const int low = high < 0 ? -1 : HexDigitValue(TakeInput(pIn));
        const unsigned value = unsigned(high * 16 + low);
        // \xHH is the byte HH as it is stored. Below 0x80 that is the
        // character U+00HH in every code page; above, it may be part of a
        // character or of none, so it is kept as it is.
        if (low >= 0 && value < 0x80)
            pName->push_back(char(value));
        else if (low >= 0)
            pStored->push_back({pName->size(), (unsigned char)value});
        if (low >= 0)
            return true;
        *pError = LineText(line, "\\x needs two hexadecimal digits");
        return false;
    }
    case -1:
    case '\n':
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

static ParseResult ReadPlainRecord(InputReader* pIn, ParseState*, ParsedRecord* pRecord,
                                   std::string* pError)
{
    if (PeekInput(pIn) < 0)
        return PARSE_END;
    pRecord->line = pIn->line;
    pRecord->commonName.clear();
    pRecord->scientificName.clear();
    pRecord->commonStored.clear();
    pRecord->scientificStored.clear();
    std::string* pName = &pRecord->commonName;
    for (;;) {
        const int c = TakeInput(pIn);
        // A line may end in CRLF, as an editor on Windows saves it: list
        // never writes a CR of its own.
        if (c == '\r' && PeekInput(pIn) == '\n')
            continue;
        if (c < 0 || c == '\n')
            break;
        if (c == '\t' && pName == &pRecord->scientificName) {
            *pError = LineText(pRecord->line, "a second tab (a tab in a name is written \\t)");
            return PARSE_ERROR;
        }
        if (c == '\t')
            pName = &pRecord->scientificName;
        else if (c == '\\' &&
                 !TakeEscape(pIn, pRecord->line, pName,
                             pName == &pRecord->commonName ? &pRecord->commonStored
                                                           : &pRecord->scientificStored,
                             pError))
            return PARSE_ERROR;
        else if (c != '\\')
            pName->push_back(char(c));
    }
    if (pName == &pRecord->commonName) {
        *pError = LineText(pRecord->line, "no tab between the common and the scientific name");
        return PARSE_ERROR;
    }
    return PARSE_RECORD;
}

const ListFormat PLAIN_FORMAT = {"plain",    nullptr,           false,    true,
                                 StartPlain, AppendPlainRecord, EndPlain, ReadPlainRecord};
