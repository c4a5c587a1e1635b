// The buffered reader under import's parsers: it takes a byte-order mark,
// tells UTF-8 from the ANSI code page, decodes UTF-16, and counts lines for
// the parsers' messages.
#include <cerrno>
#include <cstring>

#include "codepage/codepage.h"
#include "formats/input.h"
#include "codepage/utf8.h"

// The longest run of bytes beyond ASCII converted in one piece. A run ends
// at any byte below 0x40, which is never the second byte of a double-byte
// character in a Windows code page, so that runs do not split characters.
// A run may be longer than any name, in a column that holds none: it is
// then cut after the last character that lies whole within the limit.
static const size_t RUN_LIMIT = 4096;
// UTF-16 code units decoded in one go.
static const size_t UNIT_BATCH = 1024;

void StartInput(InputReader* pIn, FILE* stream, InputEncoding asked, unsigned codePage)
{
    pIn->stream = stream;
    pIn->read = nullptr;
    pIn->asked = asked;
    pIn->codePage = codePage;
    pIn->rawPosition = 0;
    pIn->rawEnd = 0;
    pIn->rawEnded = false;
    pIn->position = 0;
    pIn->end = 0;
    pIn->line = 1;
    pIn->taken = 0;
    pIn->ended = false;
    pIn->failed = false;
    pIn->error = 0;
    pIn->started = false;
    pIn->reading = ENCODING_UTF8;
    pIn->bigEndian = false;
    pIn->looksUtf16 = false;
    pIn->marked = false;
    pIn->singleByte = -1;
    pIn->decodedLine = 1;
    pIn->utf8Line = 0;
    pIn->ansiLine = 0;
    pIn->stop = STOP_NONE;
    pIn->refusal.clear();
}

void ReadInputThrough(InputReader* pIn, InputRead read)
{
    pIn->read = read;
}

// Reads until the raw buffer holds a whole run and a little more, or the
// stream ends.
static void RefillRaw(InputReader* pIn)
{
    if (pIn->rawEnded || pIn->rawEnd - pIn->rawPosition > RUN_LIMIT + 4)
        return;
    memmove(pIn->raw, pIn->raw + pIn->rawPosition, pIn->rawEnd - pIn->rawPosition);
    pIn->rawEnd -= pIn->rawPosition;
    pIn->rawPosition = 0;
    while (!pIn->rawEnded && pIn->rawEnd <= RUN_LIMIT + 4) {
        unsigned char* into = pIn->raw + pIn->rawEnd;
        const size_t room = sizeof pIn->raw - pIn->rawEnd;
        int error = 0;
        const size_t got = pIn->read ? pIn->read(pIn->stream, into, room, &error)
                                     : fread(into, 1, room, pIn->stream);
        pIn->rawEnd += got;
        if (got == 0) {
            pIn->rawEnded = true;
            if (!pIn->read && ferror(pIn->stream))
                error = errno;
            if (error != 0) {
                pIn->failed = true;
                pIn->error = error;
            }
        }
    }
}

static void Emit(InputReader* pIn, const void* text, size_t length)
{
    unsigned char* p = pIn->buffer + pIn->end;
    memcpy(p, text, length);
    pIn->end += length;
    const unsigned char* end = p + length;
    while ((p = (unsigned char*)memchr(p, '\n', size_t(end - p))) != nullptr) {
        pIn->decodedLine++;
        p++;
    }
}

static void Refuse(InputReader* pIn, const std::string& what)
{
    pIn->stop = STOP_REFUSED;
    pIn->refusal = LineText(pIn->decodedLine, what);
    pIn->ended = true;
}

static const char* EncodingOption(InputEncoding encoding)
{
    return encoding == ENCODING_UTF8    ? "--encoding utf-8"
           : encoding == ENCODING_UTF16 ? "--encoding utf-16"
                                        : "--encoding ansi";
}

// A spreadsheet saved as a workbook instead of as CSV, the mistake a user
// most easily makes: a ZIP archive (.xlsx, .ods) or an OLE file (.xls).
static bool IsWorkbook(const unsigned char* p, size_t available)
{
    static const unsigned char ZIP[] = {'P', 'K', 3, 4};
    static const unsigned char OLE[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    return (available >= sizeof ZIP && memcmp(p, ZIP, sizeof ZIP) == 0) ||
           (available >= sizeof OLE && memcmp(p, OLE, sizeof OLE) == 0);
}

// A compressed file, named after the tool that unpacks it, or null.
static const char* CompressedBy(const unsigned char* p, size_t available)
{
    static const struct {
        unsigned char magic[6];
        size_t length;
        const char* tool;
    } KINDS[] = {
        {{0x1F, 0x8B}, 2, "gzip (a .gz file, or a Gnumeric workbook)"},
        {{'B', 'Z', 'h'}, 3, "bzip2"},
        {{0xFD, '7', 'z', 'X', 'Z', 0}, 6, "xz"},
        {{0x28, 0xB5, 0x2F, 0xFD}, 4, "zstd"},
        {{'7', 'z', 0xBC, 0xAF, 0x27, 0x1C}, 6, "7-Zip"},
    };
    for (const auto& kind : KINDS)
        if (available >= kind.length && memcmp(p, kind.magic, kind.length) == 0)
            return kind.tool;
    return nullptr;
}

// A Kestova database: its magic, and the NUL bytes of the header size after
// it, which no text holds.
static bool IsDatabase(const unsigned char* p, size_t available)
{
    return available >= 8 && memcmp(p, "tseK", 4) == 0 && memchr(p + 4, 0, 4) != nullptr;
}

// True where the first bytes hold a control character that no listing
// holds raw: a magic such as "BZh" may also begin a name, and then the
// input is read as the text it is.
static bool HoldsControl(const unsigned char* p, size_t available)
{
    const size_t looked = available < 64 ? available : 64;
    for (size_t i = 0; i < looked; i++)
        if ((p[i] < 0x20 && p[i] != '\t' && p[i] != '\n' && p[i] != '\r') || p[i] == 0x7F)
            return true;
    return false;
}

// What a file that is no text is, when it is one of the files a user most
// easily gives by mistake; false where it may be text.
static bool RefuseNoText(InputReader* pIn, const unsigned char* p, size_t available)
{
    if (!HoldsControl(p, available))
        return false;
    if (IsWorkbook(p, available)) {
        Refuse(pIn, "a spreadsheet workbook (.xlsx, .ods or .xls), not text; save it from the "
                    "spreadsheet as CSV (CSV UTF-8, say) and import that with --csv");
    } else if (const char* tool = CompressedBy(p, available)) {
        Refuse(pIn, std::string("a file compressed with ") + tool +
                        ", not text; unpack it first and import the CSV or listing it holds");
    } else if (IsDatabase(p, available)) {
        Refuse(pIn, "a Kestova database, not a listing; plantdb salvage or plantdb compact "
                    "writes its records to a new database, and plantdb list prints them");
    } else {
        return false;
    }
    return true;
}

// UTF-16 asked for where the bytes cannot be: every ASCII letter, digit,
// separator and line end of UTF-16 holds a NUL byte, and a listing has
// one of those in its first few hundred bytes.
static bool NotUtf16(const unsigned char* p, size_t available)
{
    const size_t looked = available < 512 ? available : 512;
    return looked >= 2 && memchr(p, 0, looked) == nullptr;
}

// A byte-order mark decides the encoding unless one is asked for; one that
// contradicts what was asked is refused rather than read as letters.
static void StartDecoding(InputReader* pIn)
{
    pIn->started = true;
    const unsigned char* p = pIn->raw;
    const size_t available = pIn->rawEnd;
    if (RefuseNoText(pIn, p, available))
        return;
    InputEncoding marked = ENCODING_AUTO;
    size_t markLength = 0;
    if (available >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        marked = ENCODING_UTF8;
        markLength = 3;
    } else if (available >= 2 &&
               ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
        marked = ENCODING_UTF16;
        markLength = 2;
        pIn->bigEndian = p[0] == 0xFE;
    }
    pIn->looksUtf16 = available >= 2 && (p[0] == 0) != (p[1] == 0);
    if (marked != ENCODING_AUTO && pIn->asked != ENCODING_AUTO && marked != pIn->asked) {
        Refuse(pIn, std::string(marked == ENCODING_UTF8 ? "a UTF-8" : "a UTF-16") +
                        " byte-order mark, where " + EncodingOption(pIn->asked) + " was asked for");
        return;
    }
    pIn->rawPosition = markLength;
    if (marked != ENCODING_AUTO) {
        // The mark is as good as the option: what follows is held to it.
        pIn->marked = pIn->asked == ENCODING_AUTO;
        pIn->asked = marked;
        pIn->reading = marked;
    } else if (pIn->asked == ENCODING_UTF16 && NotUtf16(p, available)) {
        Refuse(pIn, "no NUL byte in the first bytes, which UTF-16 text has in every ASCII "
                    "letter, digit and separator: the input is not UTF-16 (without --encoding, "
                    "a byte-order mark or the bytes themselves decide)");
    } else if (pIn->asked == ENCODING_UTF16) {
        pIn->reading = ENCODING_UTF16;
        pIn->bigEndian = available >= 2 && p[0] == 0 && p[1] != 0;
    } else if (pIn->asked == ENCODING_ANSI) {
        pIn->reading = ENCODING_ANSI;
    }
}

static void RefuseNul(InputReader* pIn)
{
    if (pIn->looksUtf16)
        Refuse(pIn, "a NUL byte: the input looks like UTF-16 without a byte-order mark "
                    "(--encoding utf-16 reads it)");
    else
        Refuse(pIn, "a NUL byte, which text does not hold");
}

static void DecodeUtf16(InputReader* pIn)
{
    std::string text;
    for (size_t units = 0; units < UNIT_BATCH; units++) {
        const size_t available = pIn->rawEnd - pIn->rawPosition;
        if (available == 0)
            break;
        const unsigned char* p = pIn->raw + pIn->rawPosition;
        if (available < 2) {
            Refuse(pIn, "the input ends inside a UTF-16 character");
            break;
        }
        const auto unitAt = [&](size_t at) {
            return pIn->bigEndian ? unsigned(p[at]) << 8 | p[at + 1]
                                  : unsigned(p[at + 1]) << 8 | p[at];
        };
        uint32_t c = unitAt(0);
        size_t length = 2;
        if (c >= 0xD800 && c <= 0xDBFF && available >= 4 && unitAt(2) >= 0xDC00 &&
            unitAt(2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unitAt(2) - 0xDC00);
            length = 4;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            Emit(pIn, text.data(), text.size());
            Refuse(pIn, "a UTF-16 surrogate that is not in a pair");
            return;
        } else if (c == 0) {
            Emit(pIn, text.data(), text.size());
            Refuse(pIn, "a NUL character, which text does not hold");
            return;
        }
        AppendUtf8(c, &text);
        pIn->rawPosition += length;
        if (pIn->rawEnd - pIn->rawPosition < 4)
            break; // for the refill, so that a pair is never cut
    }
    Emit(pIn, text.data(), text.size());
}

static bool ValidUtf8(const unsigned char* p, size_t length)
{
    return IsUtf8(std::string((const char*)p, length));
}

static std::string InCodePageText(const InputReader* pIn)
{
    return "code page " + std::to_string(pIn->codePage);
}

// The stop where some lines are UTF-8 and others are not: read on, the
// names of one kind or the other would be stored garbled.
static void StopMixed(InputReader* pIn)
{
    const std::string hint = " (--encoding ansi reads all of it in " + InCodePageText(pIn) +
                             "; or save the file again in one encoding)";
    pIn->stop = STOP_MIXED;
    pIn->ended = true;
    if (pIn->utf8Line == pIn->ansiLine)
        pIn->refusal = LineText(pIn->ansiLine, "UTF-8 and bytes that are not UTF-8" + hint);
    else if (pIn->utf8Line < pIn->ansiLine)
        pIn->refusal =
            LineText(pIn->ansiLine, "bytes that are not UTF-8, though line " +
                                        std::to_string(pIn->utf8Line) + " is UTF-8" + hint);
    else
        pIn->refusal =
            LineText(pIn->utf8Line, "UTF-8 text, though line " + std::to_string(pIn->ansiLine) +
                                        " is not UTF-8" + hint);
}

// True where the code page reads no byte pair as one character. In a page
// that does, text in it often has the form of UTF-8 as well.
static bool SingleBytePage(InputReader* pIn)
{
    if (pIn->singleByte < 0) {
        pIn->singleByte = 1;
        for (unsigned lead = 0x80; lead <= 0xFF && pIn->singleByte; lead++) {
            const unsigned char pair[2] = {(unsigned char)lead, 'A'};
            uint32_t c = 0;
            if (DecodeCharacter(pIn->codePage, pair, 2, &c) == 2)
                pIn->singleByte = 0;
        }
    }
    return pIn->singleByte == 1;
}

// True where a run read in the ANSI code page by choice, not by option,
// holds a sequence of UTF-8 beyond ASCII: text of a single-byte code page
// hardly ever has that form.
static bool HoldsUtf8(InputReader* pIn, const unsigned char* p, size_t length)
{
    // A page that reads byte pairs is asked first: for it the answer is no
    // whatever the run holds, and no run need be looked through.
    if (pIn->asked != ENCODING_AUTO || !SingleBytePage(pIn))
        return false;
    for (size_t at = 0; at < length;) {
        if (p[at] < 0x80) {
            at++;
            continue;
        }
        size_t end = at;
        while (end < length && p[end] >= 0x80)
            end++;
        if (ValidUtf8(p + at, end - at))
            return true;
        at = end;
    }
    return false;
}

// A run in the ANSI code page, taken only where it reads back to the same
// bytes: a byte the code page leaves undefined would otherwise become
// another name.
static void DecodeAnsiRun(InputReader* pIn, const unsigned char* p, size_t available)
{
    size_t length = 1;
    while (length < available && length < RUN_LIMIT && p[length] >= 0x40)
        length++;
    if (length == RUN_LIMIT && length < available && p[length] >= 0x40) {
        size_t whole = 0;
        for (uint32_t c = 0; whole < length;) {
            const size_t next = DecodeCharacter(pIn->codePage, p + whole, available - whole, &c);
            if (whole + next > length)
                break;
            whole += next;
        }
        length = whole > 0 ? whole : length;
    }
    const bool utf8 = pIn->codePage == UTF8_CODE_PAGE;
    if (!utf8 && HoldsUtf8(pIn, p, length)) {
        pIn->utf8Line = pIn->decodedLine;
        StopMixed(pIn);
        return;
    }
    const std::string bytes((const char*)p, length);
    std::string text, back;
    if (!utf8 || ValidUtf8(p, length)) {
        if (ConvertToUtf8(pIn->codePage, bytes.data(), bytes.size(), &text) &&
            ConvertFromUtf8(pIn->codePage, text, &back) && back == bytes) {
            Emit(pIn, text.data(), text.size());
            pIn->rawPosition += length;
            return;
        }
    }
    const std::string codePage = InCodePageText(pIn);
    Refuse(pIn, utf8 ? "bytes that are not UTF-8"
                : pIn->asked == ENCODING_AUTO
                    ? "bytes that are neither UTF-8 nor text in " + codePage
                    : "bytes that are not text in " + codePage);
}

// A run beyond ASCII read as UTF-8. Where it is not, and no UTF-8 came
// before, everything so far was ASCII and reads the same in the ANSI code
// page, which takes over from here.
static void DecodeUtf8Run(InputReader* pIn, const unsigned char* p, size_t available)
{
    size_t length = 1;
    while (length < available && length < RUN_LIMIT && p[length] >= 0x80)
        length++;
    if (length == RUN_LIMIT)
        while (length > 1 && (p[length] & 0xC0) == 0x80)
            length--;
    if (ValidUtf8(p, length)) {
        if (pIn->utf8Line == 0)
            pIn->utf8Line = pIn->decodedLine;
        Emit(pIn, p, length);
        pIn->rawPosition += length;
        return;
    }
    if (pIn->codePage == UTF8_CODE_PAGE) {
        Refuse(pIn, "bytes that are not UTF-8");
        return;
    }
    if (pIn->asked == ENCODING_UTF8 && pIn->marked) {
        Refuse(pIn, "bytes that are not UTF-8, though the input opens with a UTF-8 byte-order "
                    "mark (a file in another encoding put after one in UTF-8?); save it again "
                    "in one encoding");
        return;
    }
    if (pIn->asked == ENCODING_UTF8) {
        Refuse(pIn, "bytes that are not UTF-8, where --encoding utf-8 was asked for (without "
                    "it, they are read in " +
                        InCodePageText(pIn) + ")");
        return;
    }
    pIn->ansiLine = pIn->decodedLine;
    if (pIn->utf8Line != 0) {
        StopMixed(pIn);
        return;
    }
    pIn->reading = ENCODING_ANSI;
    DecodeAnsiRun(pIn, p, available);
}

// Decodes the next piece of the input into the buffer, which has room for
// the longest piece; at the end of the input, or at a refusal, sets `ended`.
static void DecodeNext(InputReader* pIn)
{
    RefillRaw(pIn);
    if (!pIn->started) {
        StartDecoding(pIn);
        if (pIn->ended)
            return;
    }
    const size_t available = pIn->rawEnd - pIn->rawPosition;
    if (available == 0) {
        pIn->ended = true;
        return;
    }
    if (pIn->reading == ENCODING_UTF16) {
        DecodeUtf16(pIn);
        return;
    }
    const unsigned char* p = pIn->raw + pIn->rawPosition;
    if (p[0] == 0) {
        RefuseNul(pIn);
    } else if (p[0] < 0x80) {
        // ASCII up to a NUL or a byte beyond it.
        const size_t limit = available < RUN_LIMIT ? available : RUN_LIMIT;
        const size_t length = 1 + PlainAsciiPrefix(p + 1, limit - 1);
        Emit(pIn, p, length);
        pIn->rawPosition += length;
    } else if (pIn->reading == ENCODING_UTF8) {
        DecodeUtf8Run(pIn, p, available);
    } else {
        DecodeAnsiRun(pIn, p, available);
    }
}

int PeekInputAt(InputReader* pIn, size_t ahead)
{
    if (pIn->position + ahead >= pIn->end) {
        memmove(pIn->buffer, pIn->buffer + pIn->position, pIn->end - pIn->position);
        pIn->end -= pIn->position;
        pIn->position = 0;
        while (!pIn->ended && pIn->end <= ahead)
            DecodeNext(pIn);
    }
    return pIn->position + ahead < pIn->end ? pIn->buffer[pIn->position + ahead] : -1;
}

std::string LineText(uint64_t line, const std::string& what)
{
    return "line " + std::to_string(line) + ": " + what;
}

void AddLine(LineList* pList, uint64_t line)
{
    const size_t named = sizeof pList->first / sizeof pList->first[0];
    if (pList->count < named)
        pList->first[pList->count] = line;
    pList->count++;
}

std::string LineListText(const LineList& list)
{
    const uint64_t named = sizeof list.first / sizeof list.first[0];
    const uint64_t shown = list.count < named ? list.count : named;
    std::string text = list.count == 1 ? "line " : "lines ";
    for (uint64_t i = 0; i < shown; i++) {
        const bool last = i + 1 == shown && list.count == shown;
        text += (i == 0 ? "" : last ? " and " : ", ") + std::to_string(list.first[i]);
    }
    if (list.count > shown)
        text += " and " + std::to_string(list.count - shown) + " more";
    return text;
}
