// Text on Linux and other POSIX systems: the command line is taken as
// UTF-8 and the code pages are converted by tables of the tool's own.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "console.h"
#include "text.h"

static const unsigned CP_WINDOWS_1252 = 1252;
static const unsigned CP_LATIN_1 = 28591;
static const unsigned CP_UTF_8 = 65001;

// Windows-1252 differs from Latin-1 only in 0x80-0x9F. The five bytes it
// leaves undefined map to the C1 controls of the same value, as Windows'
// own conversion does, so a name reads the same on both systems.
static const uint16_t WINDOWS_1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

static const uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

unsigned DefaultNameCodePage()
{
    return CP_WINDOWS_1252;
}

bool CodePageSupported(unsigned codePage)
{
    return codePage == CP_WINDOWS_1252 || codePage == CP_LATIN_1 || codePage == CP_UTF_8;
}

const char* SupportedCodePagesText()
{
    return "1252, 28591 (Latin-1), 65001 (UTF-8)";
}

// Length of the well-formed UTF-8 sequence at `p`, or 0 when there is none.
// On 0, *pSkip is how many bytes one U+FFFD stands for: the longest start
// of a sequence that could still have been well-formed, at least one byte.
static size_t MeasureUtf8Sequence(const unsigned char* p, size_t available, size_t* pSkip)
{
    *pSkip = 1;
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; i++) {
        const unsigned char lowest = i == 1 ? low : 0x80;
        const unsigned char highest = i == 1 ? high : 0xBF;
        if (i >= available || p[i] < lowest || p[i] > highest) {
            *pSkip = i;
            return 0;
        }
    }
    return length;
}

static void AppendUtf8Checked(const char* text, size_t length, std::string* pOut)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        size_t skip = 1;
        const size_t sequence = MeasureUtf8Sequence(p + i, length - i, &skip);
        if (sequence == 0) {
            AppendUtf8(REPLACEMENT_CHARACTER, pOut);
            i += skip;
        } else {
            pOut->append(text + i, sequence);
            i += sequence;
        }
    }
}

void ConvertToUtf8(unsigned codePage, const char* text, size_t length, std::string* pOut)
{
    if (codePage == CP_UTF_8) {
        AppendUtf8Checked(text, length, pOut);
        return;
    }
    for (size_t i = 0; i < length; i++) {
        const unsigned char byte = (unsigned char)text[i];
        uint32_t c = byte;
        if (codePage == CP_WINDOWS_1252 && byte >= 0x80 && byte <= 0x9F)
            c = WINDOWS_1252_HIGH[byte - 0x80];
        AppendUtf8(c, pOut);
    }
}

// Decodes the well-formed sequence of `length` bytes at `p`.
static uint32_t DecodeUtf8(const unsigned char* p, size_t length)
{
    if (length == 1)
        return p[0];
    uint32_t c = p[0] & (0x7F >> length);
    for (size_t i = 1; i < length; i++)
        c = c << 6 | (p[i] & 0x3F);
    return c;
}

// The byte that stands for `c` in `codePage`, or -1 where there is none.
static int EncodeSingleByte(unsigned codePage, uint32_t c)
{
    if (c < 0x80 || (c <= 0xFF && codePage == CP_LATIN_1) || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    if (codePage != CP_WINDOWS_1252)
        return -1;
    for (int i = 0; i < 32; i++)
        if (WINDOWS_1252_HIGH[i] == c)
            return 0x80 + i;
    return -1;
}

bool ConvertFromUtf8(unsigned codePage, const std::string& text, std::string* pOut)
{
    pOut->clear();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        size_t skip = 1;
        const size_t sequence = MeasureUtf8Sequence(p + i, text.size() - i, &skip);
        if (sequence == 0)
            return false;
        if (codePage == CP_UTF_8) {
            pOut->append(text, i, sequence);
        } else {
            const int byte = EncodeSingleByte(codePage, DecodeUtf8(p + i, sequence));
            if (byte < 0)
                return false;
            pOut->push_back(char(byte));
        }
        i += sequence;
    }
    return true;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

// A standard descriptor that is closed would be handed to the next file
// opened, and the tool's output would then land in a database. Each one
// that is closed is taken by /dev/null opened the other way round, so that
// reading or writing it still fails as it would have.
static void HoldClosedDescriptor(int fd, int flags)
{
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        return;
    const int held = open("/dev/null", flags);
    if (held >= 0 && held != fd) {
        dup2(held, fd);
        close(held);
    }
}

void PrepareStandardStreams()
{
    HoldClosedDescriptor(0, O_WRONLY);
    HoldClosedDescriptor(1, O_RDONLY);
    HoldClosedDescriptor(2, O_RDONLY);
    // Windows knows no SIGPIPE: a write to a pipe whose reader has gone
    // fails there, and plantdb reports it with exit code 74. Ignoring the
    // signal gives the same here, instead of an end by signal.
    signal(SIGPIPE, SIG_IGN);
}

bool WriteUtf8(FILE* stream, const std::string& text)
{
    return fwrite(text.data(), 1, text.size(), stream) == text.size();
}
