// JSON: an array of objects with "commonName" and "scientificName", one
// object a line. The reader takes any JSON of that shape, whitespace and
// key order as they come.
#include <cstdio>

#include "formats/columns.h"
#include "formats/formats.h"
#include "formats/text.h"
#include "codepage/utf8.h"

// Bytes from 0x7F up pass through unchanged, so the name has to be UTF-8 already. A name a"b comes
// out as "a\"b", its own quotes included.
static void AppendJsonString(std::string* pLine, const std::string& name)
{
    pLine->push_back('"');
    for (const char c : name) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative; compared as it is, it would
        // fall below 0x20 and be escaped as a control character.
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

// The mark asked for is ignored, in step with takesBom being false in JSON_FORMAT. No line feed
// follows the bracket, because each record brings its own in front; an empty list thus stays on
// one line.
static void StartJson(bool, std::string* pOut)
{
    pOut->push_back('[');
}

// The comma stands before every record but the first, so that a record can be written without
// knowing whether another follows.
static void AppendJsonRecord(uint32_t record, const ListedName& commonName,
                             const ListedName& scientificName, std::string* pOut)
{
    *pOut += record > 1 ? ",\n  {\"commonName\": " : "\n  {\"commonName\": ";
    AppendJsonString(pOut, commonName.text);
    *pOut += ", \"scientificName\": ";
    AppendJsonString(pOut, scientificName.text);
    pOut->push_back('}');
}

// With no records the output is "[]" and a line feed; otherwise the bracket goes on a line of its
// own after the last object.
static void EndJson(uint32_t records, std::string* pOut)
{
    *pOut += records > 0 ? "\n]\n" : "]\n";
}

// AppendJsonRecord spells the same two keys in its own literals. Change them together, or
// NoteColumns would report list's own output as coming from foreign keys.
static const char COMMON_KEY[] = "commonName";
static const char SCIENTIFIC_KEY[] = "scientificName";
// Said where pandas wrote a layout other than one object a record.
static const char RECORDS_HINT[] =
    "import reads one object a record, as to_json(orient=\"records\") writes";

// Keys whose values are not names hold whatever JSON a tool put there; they
// are read through to their end, but no deeper than this.
static const int SKIPPED_DEPTH_LIMIT = 32;
static const size_t KEY_TEXT_LIMIT = 256;
// Further ignored keys are shown as "..." in the message, which keeps it short however many keys
// the records carry.
static const size_t IGNORED_KEYS_NAMED = 3;

enum JsonStage {
    // This must stay the value 0, with which ParseState starts its stage.
    BEFORE_ARRAY,
    BEFORE_FIRST,
    AFTER_RECORD,
    JSON_LINES, // objects one after another, without an array
};

// One record being read, and where it began, for its limit.
struct JsonReader {
    InputReader* pIn;
    // Limits are measured as the distance from here, so they hold for one record and not for the
    // whole input.
    uint64_t start; // pIn->taken at its '{'
    uint64_t line;
    std::string* pError;
};

// The result is false in every case, so that a caller can report and give up in one return
// statement. The line named is where the reader stands now, not where the record began.
static bool Fail(JsonReader* pReader, const std::string& what)
{
    *pReader->pError = LineText(pReader->pIn->line, what);
    return false;
}

// Exactly RECORD_TEXT_LIMIT bytes still pass. The message names the line where the record starts,
// since the place where the limit was hit says little about an unclosed record.
static bool WithinLimit(JsonReader* pReader)
{
    if (pReader->pIn->taken - pReader->start <= RECORD_TEXT_LIMIT)
        return true;
    *pReader->pError =
        LineText(pReader->line, "a record longer than " + std::to_string(RECORD_TEXT_LIMIT) +
                                    " bytes, more than any record needs");
    return false;
}

static bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// This one has no limit: it runs between records, where whitespace belongs to no record and is
// dropped as it is read.
static void SkipSpace(InputReader* pIn)
{
    while (IsSpace(PeekInput(pIn)))
        TakeInput(pIn);
}

// Inside a record whitespace counts towards the limit too, so a record padded without end is
// refused instead of being read on.
static bool SkipSpaceWithin(JsonReader* pReader)
{
    while (IsSpace(PeekInput(pReader->pIn))) {
        TakeInput(pReader->pIn);
        if (!WithinLimit(pReader))
            return false;
    }
    return true;
}

// Takes `expected` after any whitespace. False, with *pError, where
// something else stands there.
static bool TakeToken(JsonReader* pReader, char expected, const char* what)
{
    if (!SkipSpaceWithin(pReader))
        return false;
    // PeekInput gives 0 to 255, or -1 at the end, hence the cast. A byte that does not match is
    // left untaken, so that the message names the line it stands on.
    if (PeekInput(pReader->pIn) == (unsigned char)expected) {
        TakeInput(pReader->pIn);
        return true;
    }
    return Fail(pReader, std::string("expected ") + what);
}

// The four hexadecimal digits of a \u escape, or -1.
static long TakeHex4(InputReader* pIn)
{
    long value = 0;
    // The digits 00E9 build up as 0, 0, 14 and 233. The end of the input or any other character
    // ends the escape with -1.
    for (int i = 0; i < 4; i++) {
        const int digit = HexDigitValue(TakeInput(pIn));
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// A \u escape, a surrogate pair taken whole.
static bool TakeUnicodeEscape(JsonReader* pReader, std::string* pText)
{
    InputReader* pIn = pReader->pIn;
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
    // Here -1 stands for bad digits in the first escape and -2 for a broken pair, which includes
    // bad digits in the second; the message below depends on that difference.
    if (code >= 0) {
        AppendUtf8(uint32_t(code), pText);
        return true;
    }
    return Fail(pReader, code == -1 ? "\\u needs four hexadecimal digits"
                                    : "a surrogate of UTF-16 that is not in a pair");
}

// The backslash has been taken already. The end of the input arrives as -1 and ends in the default
// case.
static bool TakeEscape(JsonReader* pReader, std::string* pText)
{
    const int c = TakeInput(pReader->pIn);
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
        return TakeUnicodeEscape(pReader, pText);
    default:
        return Fail(pReader, "an unknown escape in a string");
    }
}

// A string, its escapes undone, into *pText where that is not null; at
// most `limit` bytes of it are kept, and `tooLong` says what a longer one
// is.
static bool TakeString(JsonReader* pReader, std::string* pText, size_t limit,
                       const std::string& tooLong)
{
    InputReader* pIn = pReader->pIn;
    std::string scratch;
    std::string* pInto = pText ? pText : &scratch;
    pInto->clear();
    // Every caller has peeked at the quote before calling, so it is taken without a look.
    TakeInput(pIn); // the opening quote
    for (;;) {
        const int c = TakeInput(pIn);
        // A line feed just taken has already moved the line count on, so one is subtracted to name
        // the line on which the string stands.
        if (c < 0 || c == '\n') {
            *pReader->pError =
                LineText(pIn->line - (c == '\n'), "a string is not closed on its line");
            return false;
        }
        if (c == '"')
            return true;
        if (c < 0x20)
            return Fail(pReader, "a control character in a string, where JSON asks for an escape");
        if (c == '\\' && !TakeEscape(pReader, pInto))
            return false;
        // After a backslash TakeEscape has already appended the character; pushing c as well would
        // put the backslash into the name.
        if (c != '\\')
            pInto->push_back(char(c));
        if (!WithinLimit(pReader))
            return false;
        // A skipped string is thrown away byte by byte, so a long one costs no memory and only the
        // record's limit bounds it. A kept string is checked after each addition: one of exactly
        // `limit` bytes passes.
        if (!pText)
            scratch.clear();
        else if (pText->size() > limit)
            return Fail(pReader, tooLong);
    }
}

// true, false, null or a number, as they stand where a value is skipped.
static bool TakeLiteral(JsonReader* pReader, std::string* pLiteral)
{
    InputReader* pIn = pReader->pIn;
    pLiteral->clear();
    // A number may be as long as a tool cares to write it; only the
    // record's limit bounds it.
    for (int c = PeekInput(pIn); (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                                 c == '+' || c == '.' || c == 'E';
         c = PeekInput(pIn)) {
        pLiteral->push_back(char(TakeInput(pIn)));
        if (!WithinLimit(pReader))
            return false;
    }
    if (*pLiteral == "true" || *pLiteral == "false" || *pLiteral == "null")
        return true;
    // A number: -?digits[.digits][(e|E)[+-]digits]
    size_t at = 0;
    const std::string& n = *pLiteral;
    // At least one digit is required each time, which refuses "-", "1." and "1e".
    const auto digits = [&]() {
        const size_t from = at;
        while (at < n.size() && n[at] >= '0' && n[at] <= '9')
            at++;
        return at > from;
    };
    if (at < n.size() && n[at] == '-')
        at++;
    bool number = digits();
    if (number && at < n.size() && n[at] == '.') {
        at++;
        number = digits();
    }
    if (number && at < n.size() && (n[at] == 'e' || n[at] == 'E')) {
        at++;
        if (at < n.size() && (n[at] == '+' || n[at] == '-'))
            at++;
        number = digits();
    }
    // The whole literal must be used up: "12ab" stops at 2 of 4 and is refused. An empty literal,
    // as where a comma stands in place of a value, fails here too.
    if (number && at == n.size())
        return true;
    return Fail(pReader, "expected a value");
}

// Reads one value of any kind and stores nothing. It calls itself for nested values, and the depth
// check bounds the stack: TakeRecord starts at 0, so 32 objects or arrays inside one another pass
// and a 33rd is refused.
static bool SkipValue(JsonReader* pReader, int depth)
{
    InputReader* pIn = pReader->pIn;
    if (!SkipSpaceWithin(pReader))
        return false;
    const int c = PeekInput(pIn);
    if (c == '"')
        return TakeString(pReader, nullptr, 0, "");
    if (c != '{' && c != '[') {
        std::string literal;
        return TakeLiteral(pReader, &literal);
    }
    if (depth == SKIPPED_DEPTH_LIMIT)
        return Fail(pReader, "values nested deeper than " + std::to_string(SKIPPED_DEPTH_LIMIT));
    const char close = c == '{' ? '}' : ']';
    TakeInput(pIn);
    if (!SkipSpaceWithin(pReader))
        return false;
    // An empty object or array has to be caught before the loop, which demands a value after the
    // opening and after each comma. For the same reason [1,] is refused.
    if (PeekInput(pIn) == close) {
        TakeInput(pIn);
        return true;
    }
    for (;;) {
        if (close == '}') {
            if (!SkipSpaceWithin(pReader))
                return false;
            if (PeekInput(pIn) != '"')
                return Fail(pReader, "expected a key in quotes");
            if (!TakeString(pReader, nullptr, 0, "") || !TakeToken(pReader, ':', "':' after a key"))
                return false;
        }
        if (!SkipValue(pReader, depth + 1) || !SkipSpaceWithin(pReader))
            return false;
        const int next = TakeInput(pIn);
        if (next == close)
            return true;
        if (next != ',')
            return Fail(pReader, std::string("expected ',' or '") + close + "'");
    }
}

// The value of a name key: a string, or null for an empty name, as data
// frames write an empty cell.
static bool TakeName(JsonReader* pReader, const std::string& key, std::string* pName)
{
    if (!SkipSpaceWithin(pReader))
        return false;
    const int c = PeekInput(pReader->pIn);
    if (c == '"')
        return TakeString(pReader, pName, NAME_TEXT_LIMIT,
                          "the value of " + QuotedForMessage(key) + " is longer than " +
                              std::to_string(NAME_TEXT_LIMIT) + " bytes; a name holds at most 63");
    // pandas' to_json() writes a data frame by columns unless told
    // otherwise: each column an object of its cells.
    if (c == '{' || c == '[')
        return Fail(pReader, "the value of " + QuotedForMessage(key) + " is " +
                                 (c == '{' ? "an object" : "an array") +
                                 ", as pandas' to_json() writes a table by columns; " +
                                 RECORDS_HINT);
    // The literal is checked before it is compared, so that a malformed one is reported as no
    // value at all, and a sound number or true as the wrong kind of value for this key.
    std::string literal;
    if (!TakeLiteral(pReader, &literal))
        return false;
    if (literal != "null")
        return Fail(pReader, "the value of " + QuotedForMessage(key) + " is not a string or null");
    pName->clear();
    return true;
}

// What is noted lasts for the whole input: the first key met for each name is kept, and a later
// record that uses another key for it changes nothing here.
static void NoteKey(ParseState* pState, NameColumn which, const std::string& key)
{
    std::string* pKey = which == COLUMN_COMMON       ? &pState->commonKey
                        : which == COLUMN_SCIENTIFIC ? &pState->scientificKey
                                                     : nullptr;
    if (pKey && pKey->empty()) {
        *pKey = key;
        return;
    }
    if (pKey)
        return;
    const std::string quoted = QuotedForMessage(key);
    if (pState->ignoredKeys.find(quoted) != std::string::npos)
        return;
    // Keys a, b, c and d leave the first three quoted and then "...". From the fourth on a key is
    // counted but not stored, so it counts again in each record: the count tells that there were
    // more, not how many differ.
    if (++pState->ignoredKeyCount <= IGNORED_KEYS_NAMED)
        pState->ignoredKeys += (pState->ignoredKeys.empty() ? "" : ", ") + quoted;
    else if (pState->ignoredKeyCount == IGNORED_KEYS_NAMED + 1)
        pState->ignoredKeys += ", ...";
}

static bool TakeRecord(InputReader* pIn, ParseState* pState, ParsedRecord* pRecord,
                       std::string* pError)
{
    // Skipping first puts the record's line and the start of its limit at the '{' itself.
    SkipSpace(pIn);
    pRecord->line = pIn->line;
    JsonReader reader = {pIn, pIn->taken, pIn->line, pError};
    if (PeekInput(pIn) == '[')
        return Fail(&reader, std::string("a record that is an array, as pandas' "
                                         "to_json(orient=\"values\") writes rows; ") +
                                 RECORDS_HINT);
    if (!TakeToken(&reader, '{', "'{' to start a record"))
        return false;
    // The key as written for each name, indexed by its column; an empty string means not met yet.
    // The entry for other keys is never filled.
    std::string seenKeys[3];
    std::string key;
    if (!SkipSpaceWithin(&reader))
        return false;
    if (PeekInput(pIn) != '}') {
        do {
            if (!SkipSpaceWithin(&reader))
                return false;
            if (PeekInput(pIn) != '"')
                return Fail(&reader, "expected a key in quotes");
            if (!TakeString(&reader, &key, KEY_TEXT_LIMIT,
                            "a key longer than " + std::to_string(KEY_TEXT_LIMIT) + " bytes") ||
                !TakeToken(&reader, ':', "':' after a key"))
                return false;
            const NameColumn which = ColumnNamed(key);
            // A second key for the same name is refused even when spelled differently, since its
            // value would otherwise silently replace the first.
            if (which != COLUMN_OTHER && !seenKeys[which].empty()) {
                const std::string kind = which == COLUMN_COMMON ? "common" : "scientific";
                return Fail(&reader, seenKeys[which] == key
                                         ? "the key " + QuotedForMessage(key) + " twice"
                                         : "two keys for the " + kind + " name, " +
                                               QuotedForMessage(seenKeys[which]) + " and " +
                                               QuotedForMessage(key));
            }
            NoteKey(pState, which, key);
            if (which == COLUMN_OTHER) {
                if (!SkipValue(&reader, 0))
                    return false;
            } else {
                seenKeys[which] = key;
                std::string* pName =
                    which == COLUMN_COMMON ? &pRecord->commonName : &pRecord->scientificName;
                if (!TakeName(&reader, key, pName))
                    return false;
            }
            // The loop condition peeks for a comma, so whitespace has to be gone by then. Once the
            // comma is taken another key must follow, which refuses {"a": 1,}.
            if (!SkipSpaceWithin(&reader))
                return false;
        } while (PeekInput(pIn) == ',' && TakeInput(pIn) == ',');
    }
    if (!TakeToken(&reader, '}', "',' or '}' after a value"))
        return false;
    // The keys are tested and not the names, because a null or "" is a valid empty name while a
    // missing key is an error. An empty object {} ends up here as well.
    if (seenKeys[COLUMN_COMMON].empty() || seenKeys[COLUMN_SCIENTIFIC].empty()) {
        // Neither key, as in the other layouts of pandas' to_json(): a
        // record of its index, or of "columns", "index" and "data".
        const bool neither = seenKeys[COLUMN_COMMON].empty() && seenKeys[COLUMN_SCIENTIFIC].empty();
        *pError =
            LineText(pRecord->line,
                     std::string("a record without \"") +
                         (seenKeys[COLUMN_COMMON].empty() ? COMMON_KEY : SCIENTIFIC_KEY) + "\"" +
                         (neither ? " (import reads one object a record, with both names, "
                                    "as pandas' to_json(orient=\"records\") writes)"
                                  : ""));
        return false;
    }
    return true;
}

// Says where the names came from, when not from the keys list writes.
static void NoteColumns(ParseState* pState)
{
    // Keys still empty mean that no record was read, and then there is nothing to say. After any
    // complete record both are set.
    if ((pState->commonKey.empty() || pState->commonKey == COMMON_KEY) &&
        (pState->scientificKey.empty() || pState->scientificKey == SCIENTIFIC_KEY) &&
        pState->ignoredKeyCount == 0)
        return;
    pState->columns = "common names from the key " + QuotedForMessage(pState->commonKey) +
                      ", scientific names from " + QuotedForMessage(pState->scientificKey);
    if (pState->ignoredKeyCount > 0)
        pState->columns += "; ignored: " + pState->ignoredKeys;
}

// PeekInput also gives -1 after a failed read or a refusal, so PARSE_END alone does not prove that
// the input was whole; `failed` and `stop` in the reader tell.
static ParseResult EndOfInput(InputReader* pIn, ParseState* pState, std::string* pError)
{
    SkipSpace(pIn);
    if (PeekInput(pIn) < 0) {
        NoteColumns(pState);
        return PARSE_END;
    }
    *pError = LineText(pIn->line, "text after the closing ']'");
    return PARSE_ERROR;
}

// The first line, for the message that tells another format.
static std::string StartOfLine(InputReader* pIn)
{
    // The bytes are taken, not just looked at, so no parsing can go on afterwards; it serves only
    // a message that ends the import.
    std::string line;
    for (int c = PeekInput(pIn); c >= 0 && c != '\n' && line.size() < 256; c = PeekInput(pIn))
        line.push_back(char(TakeInput(pIn)));
    return line;
}

// Called again with the same state for each record. For [A,B] the first call takes '[' and A, the
// second ',' and B, and the third ']' and returns PARSE_END.
static ParseResult ReadJsonRecord(InputReader* pIn, ParseState* pState, ParsedRecord* pRecord,
                                  std::string* pError)
{
    pRecord->commonName.clear();
    pRecord->scientificName.clear();
    SkipSpace(pIn);
    if (pState->stage == BEFORE_ARRAY) {
        const int c = PeekInput(pIn);
        // Nothing at all is an empty list, as pandas writes an empty table
        // in JSON Lines.
        if (c < 0)
            return PARSE_END;
        if (c == '{') {
            // The '{' stays untaken, as TakeRecord expects to find it. Objects may follow one
            // another with any whitespace or none, but a comma between them is refused.
            pState->stage = JSON_LINES;
        } else if (c != '[') {
            const uint64_t line = pIn->line;
            *pError = LineText(line, "expected '[' to start the array of records, or '{' "
                                     "to start a record of JSON Lines" +
                                         OtherFormatHint(StartOfLine(pIn), JSON_FORMAT.name));
            return PARSE_ERROR;
        } else {
            TakeInput(pIn);
            pState->stage = BEFORE_FIRST;
            SkipSpace(pIn);
            if (PeekInput(pIn) == ']') {
                TakeInput(pIn);
                return EndOfInput(pIn, pState, pError);
            }
        }
    } else if (pState->stage == JSON_LINES) {
        if (PeekInput(pIn) < 0) {
            NoteColumns(pState);
            return PARSE_END;
        }
    } else {
        // An array cut off after a record gives -1 here, which is neither ']' nor ',' and so
        // becomes an error; in JSON Lines the same end is the normal one.
        const int c = TakeInput(pIn);
        if (c == ']')
            return EndOfInput(pIn, pState, pError);
        if (c != ',') {
            *pError = LineText(pIn->line, "expected ',' or ']' after a record");
            return PARSE_ERROR;
        }
    }
    if (!TakeRecord(pIn, pState, pRecord, pError))
        return PARSE_ERROR;
    // JSON_LINES must survive each record, or the next call would look for a comma between the
    // objects.
    if (pState->stage != JSON_LINES)
        pState->stage = AFTER_RECORD;
    return PARSE_RECORD;
}

// Both flags are false: no byte-order mark is written, and a name goes out as its text alone, so
// bytes that have no text are not kept.
const ListFormat JSON_FORMAT = {"JSON",    "--json",         false,   false,
                                StartJson, AppendJsonRecord, EndJson, ReadJsonRecord};
