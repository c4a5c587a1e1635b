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
    pIn->decodedLine = 1;
    pIn->utf8Line = 0;
    pIn->ansiLine = 0;
    pIn->stop = STOP_NONE;
    pIn->refusal.clear();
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
        const size_t got =
            fread(pIn->raw + pIn->rawEnd, 1, sizeof pIn->raw - pIn->rawEnd, pIn->stream);
        pIn->rawEnd += got;
        if (got == 0) {
            pIn->rawEnded = true;
            if (ferror(pIn->stream)) {
                pIn->failed = true;
                pIn->error = errno;
            }
        }
    }
}

static void Emit(InputReader* pIn, const void* text, size_t length)
{
    memcpy(pIn->buffer + pIn->end, text, length);
    pIn->end += length;
    for (const unsigned char* p = pIn->buffer + pIn->end - length; p < pIn->buffer + pIn->end; p++)
        pIn->decodedLine += *p == '\n';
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

// A byte-order mark decides the encoding unless one is asked for; one that
// contradicts what was asked is refused rather than read as letters.
static void StartDecoding(InputReader* pIn)
{
    pIn->started = true;
    const unsigned char* p = pIn->raw;
    const size_t available = pIn->rawEnd;
    if (IsWorkbook(p, available)) {
        Refuse(pIn, "a spreadsheet workbook (.xlsx, .ods or .xls), not text; save it from the "
                    "spreadsheet as CSV (CSV UTF-8, say) and import that with --csv");
        return;
    }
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
        pIn->asked = marked;
        pIn->reading = marked;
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
    const std::string bytes((const char*)p, length);
    std::string text, back;
    const bool utf8 = pIn->codePage == UTF8_CODE_PAGE;
    if (!utf8 || ValidUtf8(p, length)) {
        if (ConvertToUtf8(pIn->codePage, bytes.data(), bytes.size(), &text) &&
            ConvertFromUtf8(pIn->codePage, text, &back) && back == bytes) {
            Emit(pIn, text.data(), text.size());
            pIn->rawPosition += length;
            return;
        }
    }
    const std::string codePage = "code page " + std::to_string(pIn->codePage);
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
    if (pIn->asked == ENCODING_UTF8 || pIn->codePage == UTF8_CODE_PAGE) {
        Refuse(pIn, "bytes that are not UTF-8");
        return;
    }
    pIn->ansiLine = pIn->decodedLine;
    if (pIn->utf8Line != 0) {
        pIn->stop = STOP_MIXED;
        pIn->ended = true;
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
        size_t length = 1;
        while (length < available && length < RUN_LIMIT && p[length] != 0 && p[length] < 0x80)
            length++;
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

int TakeInput(InputReader* pIn)
{
    const int c = PeekInput(pIn);
    if (c < 0)
        return -1;
    pIn->position++;
    pIn->taken++;
    if (c == '\n')
        pIn->line++;
    return c;
}

std::string LineText(uint64_t line, const std::string& what)
{
    return "line " + std::to_string(line) + ": " + what;
}
