// JSON: an array of objects with "commonName" and "scientificName", one
// object a line. The reader takes any JSON of that shape, whitespace and
// key order as they come.
#include <cstdio>

#include "formats.h"
#include "text.h"
#include "utf8.h"

static void AppendJsonString(std::string* pLine, const std::string& name)
{
    pLine->push_back('"');
    for (const char c : name) {
        const unsigned char byte = (unsigned char)c;
        if (c == '"' || c == '\\') {
            pLine->push_back('\\');
            pLine->push_back(c);
        } else if (c == '\b') {
            *pLine += "\\b";
        } else if (c == '\f') {
            *pLine += "\\f";
        } else if (c == '\n') {
            *pLine += "\\n";
        } else if (c == '\r') {
            *pLine += "\\r";
        } else if (c == '\t') {
            *pLine += "\\t";
        } else if (byte < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04X", byte);
            *pLine += escaped;
        } else {
            pLine->push_back(c);
        }
    }
    pLine->push_back('"');
}

static void StartJson(bool, std::string* pOut)
{
    pOut->push_back('[');
}

static void AppendJsonRecord(uint32_t record, const ListedName& commonName,
                             const ListedName& scientificName, std::string* pOut)
{
    *pOut += record > 1 ? ",\n  {\"commonName\": " : "\n  {\"commonName\": ";
    AppendJsonString(pOut, commonName.text);
    *pOut += ", \"scientificName\": ";
    AppendJsonString(pOut, scientificName.text);
    pOut->push_back('}');
}

static void EndJson(uint32_t records, std::string* pOut)
{
    *pOut += records > 0 ? "\n]\n" : "]\n";
}

static const char COMMON_KEY[] = "commonName";
static const char SCIENTIFIC_KEY[] = "scientificName";

enum JsonStage {
    BEFORE_ARRAY,
    BEFORE_FIRST,
    AFTER_RECORD,
};

static void SkipSpace(InputReader* pIn)
{
    for (int c = PeekInput(pIn); c == ' ' || c == '\t' || c == '\n' || c == '\r';
         c = PeekInput(pIn))
        TakeInput(pIn);
}

// Takes `expected` after any whitespace. False, with *pError, where
// something else stands there.
static bool TakeToken(InputReader* pIn, char expected, const char* what, std::string* pError)
{
    SkipSpace(pIn);
    if (PeekInput(pIn) == (unsigned char)expected) {
        TakeInput(pIn);
        return true;
    }
    *pError = LineText(pIn->line, std::string("expected ") + what);
    return false;
}

// The four hexadecimal digits of a \u escape, or -1.
static long TakeHex4(InputReader* pIn)
{
    long value = 0;
    for (int i = 0; i < 4; i++) {
        const int digit = HexDigitValue(TakeInput(pIn));
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// A \u escape, a surrogate pair taken whole.
static bool TakeUnicodeEscape(InputReader* pIn, std::string* pText, std::string* pError)
{
    const long first = TakeHex4(pIn);
    long code = first;
    if (first >= 0xD800 && first <= 0xDBFF && TakeInput(pIn) == '\\' && TakeInput(pIn) == 'u') {
        const long second = TakeHex4(pIn);
        code = second >= 0xDC00 && second <= 0xDFFF
                   ? 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00)
                   : -2;
    } else if (first >= 0xD800 && first <= 0xDFFF) {
        code = -2;
    }
    if (code >= 0) {
        AppendUtf8(uint32_t(code), pText);
        return true;
    }
    *pError = LineText(pIn->line, code == -1 ? "\\u needs four hexadecimal digits"
                                             : "a surrogate of UTF-16 that is not in a pair");
    return false;
}

static bool TakeEscape(InputReader* pIn, std::string* pText, std::string* pError)
{
    const int c = TakeInput(pIn);
    switch (c) {
    case '"':
    case '\\':
    case '/':
        pText->push_back(char(c));
        return true;
    case 'b':
        pText->push_back('\b');
        return true;
    case 'f':
        pText->push_back('\f');
        return true;
    case 'n':
        pText->push_back('\n');
        return true;
    case 'r':
        pText->push_back('\r');
        return true;
    case 't':
        pText->push_back('\t');
        return true;
    case 'u':
        return TakeUnicodeEscape(pIn, pText, pError);
    default:
        *pError = LineText(pIn->line, "an unknown escape in a string");
        return false;
    }
}

static bool TakeString(InputReader* pIn, const char* what, std::string* pText, std::string* pError)
{
    if (!TakeToken(pIn, '"', what, pError))
        return false;
    pText->clear();
    for (;;) {
        const int c = TakeInput(pIn);
        if (c < 0 || c == '\n') {
            *pError = LineText(pIn->line - (c == '\n'), "a string is not closed on its line");
            return false;
        }
        if (c == '"')
            return true;
        if (c < 0x20) {
            *pError = LineText(pIn->line, "a control character in a string, where JSON asks "
                                          "for an escape");
            return false;
        }
        if (c == '\\' && !TakeEscape(pIn, pText, pError))
            return false;
        if (c != '\\')
            pText->push_back(char(c));
    }
}

static bool TakeRecord(InputReader* pIn, ParsedRecord* pRecord, std::string* pError)
{
    SkipSpace(pIn);
    pRecord->line = pIn->line;
    if (!TakeToken(pIn, '{', "'{' to start a record", pError))
        return false;
    bool seen[2] = {false, false};
    std::string key;
    do {
        if (!TakeString(pIn, "a key in quotes", &key, pError))
            return false;
        const int which = key == COMMON_KEY ? 0 : key == SCIENTIFIC_KEY ? 1 : -1;
        if (which < 0 || seen[which]) {
            *pError = LineText(pIn->line, which < 0 ? "a key other than \"commonName\" and "
                                                      "\"scientificName\""
                                                    : "the key \"" + key + "\" twice");
            return false;
        }
        seen[which] = true;
        std::string* pName = which == 0 ? &pRecord->commonName : &pRecord->scientificName;
        if (!TakeToken(pIn, ':', "':' after a key", pError) ||
            !TakeString(pIn, "a name in quotes", pName, pError))
            return false;
        SkipSpace(pIn);
    } while (PeekInput(pIn) == ',' && TakeInput(pIn) == ',');
    if (!TakeToken(pIn, '}', "',' or '}' after a name", pError))
        return false;
    if (!seen[0] || !seen[1]) {
        *pError = LineText(pRecord->line, std::string("a record without \"") +
                                              (seen[0] ? SCIENTIFIC_KEY : COMMON_KEY) + "\"");
        return false;
    }
    return true;
}

static ParseResult EndOfArray(InputReader* pIn, std::string* pError)
{
    SkipSpace(pIn);
    if (PeekInput(pIn) < 0)
        return PARSE_END;
    *pError = LineText(pIn->line, "text after the closing ']'");
    return PARSE_ERROR;
}

static ParseResult ReadJsonRecord(InputReader* pIn, ParseState* pState, ParsedRecord* pRecord,
                                  std::string* pError)
{
    if (pState->stage == BEFORE_ARRAY) {
        SkipByteOrderMark(pIn);
        if (!TakeToken(pIn, '[', "'[' to start the array of records", pError))
            return PARSE_ERROR;
        pState->stage = BEFORE_FIRST;
        SkipSpace(pIn);
        if (PeekInput(pIn) == ']') {
            TakeInput(pIn);
            return EndOfArray(pIn, pError);
        }
    } else {
        SkipSpace(pIn);
        const int c = TakeInput(pIn);
        if (c == ']')
            return EndOfArray(pIn, pError);
        if (c != ',') {
            *pError = LineText(pIn->line, "expected ',' or ']' after a record");
            return PARSE_ERROR;
        }
    }
    if (!TakeRecord(pIn, pRecord, pError))
        return PARSE_ERROR;
    pState->stage = AFTER_RECORD;
    return PARSE_RECORD;
}

const ListFormat JSON_FORMAT = {"JSON",    "--json",         false,   false,
                                StartJson, AppendJsonRecord, EndJson, ReadJsonRecord};
