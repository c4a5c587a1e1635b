// Code pages on Linux and other POSIX systems: Windows-1252 and Latin-1 by
// tables of the tool's own, so that the default needs nothing installed;
// the other Windows ANSI code pages through iconv, corrected where its
// tables differ from the ones Windows converts with.
#include <iconv.h>

#include <cstring>

#include "codepage/codepage.h"

static const unsigned CP_WINDOWS_1252 = 1252;
static const unsigned CP_LATIN_1 = 28591;

// Windows-1252 differs from Latin-1 only in 0x80-0x9F. The five bytes it
// leaves unassigned map to the C1 controls of the same value, as Windows'
// own conversion does, so a name reads the same on both systems.
static const uint16_t WINDOWS_1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Pairs that Windows maps to the Private Use Area (the code pages' user-
// defined characters) where iconv leaves them undefined. Lead bytes
// leadFirst-leadLast, each with the trail bytes of up to two ranges, take
// consecutive characters from `first`, lead by lead.
struct PrivateUseBlock {
    unsigned char leadFirst, leadLast;
    unsigned char trailFirst, trailLast;
    unsigned char trail2First, trail2Last; // empty where first > last
    uint16_t first;
};

static const PrivateUseBlock PRIVATE_USE_936[] = {
    {0xA1, 0xA2, 0x40, 0x7E, 0x80, 0xA0, 0xE4C6}, {0xA2, 0xA2, 0xAB, 0xB0, 0xE3, 0xE4, 0xE766},
    {0xA2, 0xA2, 0xEF, 0xF0, 0xFD, 0xFE, 0xE76E}, {0xA3, 0xA4, 0x40, 0x7E, 0x80, 0xA0, 0xE586},
    {0xA4, 0xA4, 0xF4, 0xFE, 0x01, 0x00, 0xE772}, {0xA5, 0xA5, 0x40, 0x7E, 0x80, 0xA0, 0xE646},
    {0xA5, 0xA5, 0xF7, 0xFE, 0x01, 0x00, 0xE77D}, {0xA6, 0xA6, 0x40, 0x7E, 0x80, 0xA0, 0xE6A6},
    {0xA6, 0xA6, 0xB9, 0xC0, 0xD9, 0xDF, 0xE785}, {0xA6, 0xA6, 0xEC, 0xED, 0xF3, 0xF3, 0xE794},
    {0xA6, 0xA6, 0xF6, 0xFE, 0x01, 0x00, 0xE797}, {0xA7, 0xA7, 0x40, 0x7E, 0x80, 0xA0, 0xE706},
    {0xA7, 0xA7, 0xC2, 0xD0, 0xF2, 0xFE, 0xE7A0}, {0xA8, 0xA8, 0x96, 0xA0, 0xBC, 0xBC, 0xE7BC},
    {0xA8, 0xA8, 0xBF, 0xBF, 0xC1, 0xC4, 0xE7C8}, {0xA8, 0xA8, 0xEA, 0xFE, 0x01, 0x00, 0xE7CD},
    {0xA9, 0xA9, 0x58, 0x58, 0x5B, 0x5B, 0xE7E2}, {0xA9, 0xA9, 0x5D, 0x5F, 0x89, 0x95, 0xE7E4},
    {0xA9, 0xA9, 0x97, 0xA3, 0xF0, 0xFE, 0xE7F4}, {0xAA, 0xAF, 0xA1, 0xFE, 0x01, 0x00, 0xE000},
    {0xD7, 0xD7, 0xFA, 0xFE, 0x01, 0x00, 0xE810}, {0xF8, 0xFD, 0xA1, 0xFE, 0x01, 0x00, 0xE234},
    {0xFE, 0xFE, 0x50, 0x7E, 0x80, 0xA0, 0xE815}, {0xFE, 0xFE, 0xA1, 0xFE, 0x01, 0x00, 0xE468},
};
static const PrivateUseBlock PRIVATE_USE_949[] = {
    {0xC9, 0xC9, 0xA1, 0xFE, 0x01, 0x00, 0xE000},
    {0xFE, 0xFE, 0xA1, 0xFE, 0x01, 0x00, 0xE05E},
};
static const PrivateUseBlock PRIVATE_USE_950[] = {
    {0x81, 0x8D, 0x40, 0x7E, 0xA1, 0xFE, 0xEEB8},
    {0x8E, 0xA0, 0x40, 0x7E, 0xA1, 0xFE, 0xE311},
    {0xFA, 0xFE, 0x40, 0x7E, 0xA1, 0xFE, 0xE000},
};

// A character that Windows converts otherwise than iconv, both ways.
struct Exception {
    uint16_t bytes; // a pair as lead * 256 + trail
    uint16_t c;
};

// A Hebrew point that iconv lacks.
static const Exception EXCEPTIONS_1255[] = {{0xCA, 0x05BA}};
// Box-drawing characters that the code page holds twice: Windows writes
// them with the second pair, iconv with the first.
static const Exception EXCEPTIONS_950[] = {
    {0xF9F9, 0x2550}, {0xF9E9, 0x255E}, {0xF9EB, 0x2561}, {0xF9EA, 0x256A}};

struct IconvPage {
    const char* charset;
    const PrivateUseBlock* privateUse;
    size_t privateUseCount;
    const Exception* exceptions;
    size_t exceptionCount;
    unsigned codePage;
    unsigned char leads[4]; // up to two ranges of lead bytes; none for one byte a character
};

template <typename T, size_t N> static constexpr size_t CountOf(const T (&)[N])
{
    return N;
}

static const IconvPage ICONV_PAGES[] = {
    {"CP874", nullptr, 0, nullptr, 0, 874, {1, 0, 1, 0}},
    {"WINDOWS-31J", nullptr, 0, nullptr, 0, 932, {0x81, 0x9F, 0xE0, 0xFC}},
    {"CP936", PRIVATE_USE_936, CountOf(PRIVATE_USE_936), nullptr, 0, 936, {0x81, 0xFE, 1, 0}},
    {"CP949", PRIVATE_USE_949, CountOf(PRIVATE_USE_949), nullptr, 0, 949, {0x81, 0xFE, 1, 0}},
    {"CP950",
     PRIVATE_USE_950,
     CountOf(PRIVATE_USE_950),
     EXCEPTIONS_950,
     CountOf(EXCEPTIONS_950),
     950,
     {0x81, 0xFE, 1, 0}},
    {"CP1250", nullptr, 0, nullptr, 0, 1250, {1, 0, 1, 0}},
    {"CP1251", nullptr, 0, nullptr, 0, 1251, {1, 0, 1, 0}},
    {"CP1253", nullptr, 0, nullptr, 0, 1253, {1, 0, 1, 0}},
    {"CP1254", nullptr, 0, nullptr, 0, 1254, {1, 0, 1, 0}},
    {"CP1255", nullptr, 0, EXCEPTIONS_1255, CountOf(EXCEPTIONS_1255), 1255, {1, 0, 1, 0}},
    {"CP1256", nullptr, 0, nullptr, 0, 1256, {1, 0, 1, 0}},
    {"CP1257", nullptr, 0, nullptr, 0, 1257, {1, 0, 1, 0}},
    {"CP1258", nullptr, 0, nullptr, 0, 1258, {1, 0, 1, 0}},
};
static const size_t ICONV_PAGE_COUNT = CountOf(ICONV_PAGES);

// What each iconv page decodes to, read from iconv at first use: every
// single byte, and for the double-byte pages every pair by lead byte
// (0x80-0xFF) and trail byte. 0 stands for undefined, which U+0000 can
// never be here: a NUL ends a name.
struct DecodedPage {
    bool ready;
    bool usable;
    iconv_t encoder; // from UTF-32LE, kept open for the run
    uint16_t single[256];
    uint16_t pairs[128][256];
};
static DecodedPage decodedPages[ICONV_PAGE_COUNT];

static const IconvPage* FindIconvPage(unsigned codePage, DecodedPage** ppDecoded)
{
    for (size_t i = 0; i < ICONV_PAGE_COUNT; i++) {
        if (ICONV_PAGES[i].codePage == codePage) {
            *ppDecoded = &decodedPages[i];
            return &ICONV_PAGES[i];
        }
    }
    return nullptr;
}

static bool IsLeadByte(const IconvPage& page, unsigned char byte)
{
    return (byte >= page.leads[0] && byte <= page.leads[1]) ||
           (byte >= page.leads[2] && byte <= page.leads[3]);
}

// The one character that iconv makes of `length` bytes, or 0.
static uint16_t IconvDecode(iconv_t cd, const unsigned char* bytes, size_t length)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {char(bytes[0]), length > 1 ? char(bytes[1]) : '\0'};
    unsigned char out[16];
    char* pIn = in;
    char* pOut = reinterpret_cast<char*>(out);
    size_t inLeft = length, outLeft = sizeof out;
    if (iconv(cd, &pIn, &inLeft, &pOut, &outLeft) == size_t(-1) || inLeft != 0)
        return 0;
    // Pages that combine characters keep the last one back until the end.
    if (iconv(cd, nullptr, nullptr, &pOut, &outLeft) == size_t(-1) || sizeof out - outLeft != 4)
        return 0;
    const uint32_t c = out[0] | out[1] << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
    return c > 0 && c < 0x10000 ? uint16_t(c) : 0;
}

// How many characters into `block` the pair `lead`, `trail` lies, counted
// lead by lead; -1 where the pair is outside the block.
static long PrivateUseIndex(const PrivateUseBlock& block, unsigned lead, unsigned trail)
{
    if (lead < block.leadFirst || lead > block.leadLast)
        return -1;
    const long first = block.trailLast - block.trailFirst + 1;
    const long second =
        block.trail2First > block.trail2Last ? 0 : block.trail2Last - block.trail2First + 1;
    long offset = -1;
    if (trail >= block.trailFirst && trail <= block.trailLast)
        offset = trail - block.trailFirst;
    else if (second > 0 && trail >= block.trail2First && trail <= block.trail2Last)
        offset = first + trail - block.trail2First;
    if (offset < 0)
        return -1;
    return long(lead - block.leadFirst) * (first + second) + offset;
}

static void DecodePage(const IconvPage& page, DecodedPage* pDecoded)
{
    pDecoded->ready = true;
    iconv_t cd = iconv_open("UTF-32LE", page.charset);
    if (cd == iconv_t(-1))
        return;
    pDecoded->encoder = iconv_open(page.charset, "UTF-32LE");
    if (pDecoded->encoder == iconv_t(-1)) {
        iconv_close(cd);
        return;
    }
    pDecoded->usable = true;
    for (unsigned byte = 1; byte < 256; byte++) {
        const unsigned char bytes[1] = {(unsigned char)byte};
        if (IsLeadByte(page, bytes[0]))
            continue;
        pDecoded->single[byte] = IconvDecode(cd, bytes, 1);
        // Windows maps the bytes 0x80-0x9F that a code page leaves
        // unassigned to the C1 controls of the same value.
        if (pDecoded->single[byte] == 0 && byte >= 0x80 && byte <= 0x9F)
            pDecoded->single[byte] = uint16_t(byte);
    }
    for (unsigned lead = 0x80; lead < 256; lead++) {
        if (!IsLeadByte(page, (unsigned char)lead))
            continue;
        for (unsigned trail = 1; trail < 256; trail++) {
            const unsigned char bytes[2] = {(unsigned char)lead, (unsigned char)trail};
            uint16_t c = IconvDecode(cd, bytes, 2);
            for (size_t i = 0; c == 0 && i < page.privateUseCount; i++) {
                const long index = PrivateUseIndex(page.privateUse[i], lead, trail);
                if (index >= 0)
                    c = uint16_t(page.privateUse[i].first + index);
            }
            pDecoded->pairs[lead - 0x80][trail] = c;
        }
    }
    iconv_close(cd);
    for (size_t i = 0; i < page.exceptionCount; i++) {
        const unsigned bytes = page.exceptions[i].bytes;
        if (bytes < 0x100)
            pDecoded->single[bytes] = page.exceptions[i].c;
        else
            pDecoded->pairs[(bytes >> 8) - 0x80][bytes & 0xFF] = page.exceptions[i].c;
    }
}

static const IconvPage* ReadyIconvPage(unsigned codePage, DecodedPage** ppDecoded)
{
    const IconvPage* pPage = FindIconvPage(codePage, ppDecoded);
    if (pPage && !(*ppDecoded)->ready)
        DecodePage(*pPage, *ppDecoded);
    return pPage && (*ppDecoded)->usable ? pPage : nullptr;
}

unsigned DefaultNameCodePage()
{
    return CP_WINDOWS_1252;
}

bool PlatformCodePageSupported(unsigned codePage)
{
    DecodedPage* pDecoded = nullptr;
    return codePage == CP_WINDOWS_1252 || codePage == CP_LATIN_1 ||
           ReadyIconvPage(codePage, &pDecoded) != nullptr;
}

const char* SupportedCodePagesText()
{
    // A system without the C library's conversion modules still has the
    // tool's own tables.
    iconv_t cd = iconv_open("UTF-32LE", ICONV_PAGES[0].charset);
    if (cd == iconv_t(-1))
        return "1252, 28591 (Latin-1), 65001 (UTF-8); the others need iconv's modules";
    iconv_close(cd);
    return "874, 932, 936, 949, 950, 1250-1258, 28591 (Latin-1), 65001 (UTF-8)";
}

size_t PlatformDecodeCharacter(unsigned codePage, const unsigned char* bytes, size_t length,
                               uint32_t* pChar)
{
    const unsigned char byte = bytes[0];
    *pChar = byte;
    if (codePage == CP_LATIN_1 || byte < 0x80)
        return 1;
    if (codePage == CP_WINDOWS_1252) {
        if (byte <= 0x9F)
            *pChar = WINDOWS_1252_HIGH[byte - 0x80];
        return 1;
    }
    DecodedPage* pDecoded = nullptr;
    const IconvPage* pPage = ReadyIconvPage(codePage, &pDecoded);
    uint16_t c = 0;
    size_t taken = 1;
    if (pPage && !IsLeadByte(*pPage, byte)) {
        c = pDecoded->single[byte];
    } else if (pPage && length >= 2) {
        // A lead byte without a valid trail byte is undefined alone; the
        // byte after it starts the next character.
        c = pDecoded->pairs[byte - 0x80][bytes[1]];
        taken = c != 0 ? 2 : 1;
    }
    *pChar = c != 0 ? c : NO_CHARACTER;
    return taken;
}

// The pair of a Private Use character, where a block holds it.
static bool EncodePrivateUse(const IconvPage& page, uint32_t c, std::string* pOut)
{
    for (size_t i = 0; i < page.privateUseCount; i++) {
        const PrivateUseBlock& block = page.privateUse[i];
        const long first = block.trailLast - block.trailFirst + 1;
        const long second =
            block.trail2First > block.trail2Last ? 0 : block.trail2Last - block.trail2First + 1;
        const long leads = block.leadLast - block.leadFirst + 1;
        if (c < block.first || long(c - block.first) >= leads * (first + second))
            continue;
        const long index = long(c - block.first);
        const long offset = index % (first + second);
        pOut->push_back(char(block.leadFirst + index / (first + second)));
        pOut->push_back(
            char(offset < first ? block.trailFirst + offset : block.trail2First + offset - first));
        return true;
    }
    return false;
}

// The bytes iconv gives for `c`, where they are at most a pair. The caller
// keeps them only where they read back as `c`: iconv also writes
// look-alikes, such as a backslash for a yen sign.
static bool IconvEncode(DecodedPage* pDecoded, uint32_t c, std::string* pOut)
{
    iconv(pDecoded->encoder, nullptr, nullptr, nullptr, nullptr);
    unsigned char in[4] = {(unsigned char)c, (unsigned char)(c >> 8), (unsigned char)(c >> 16),
                           (unsigned char)(c >> 24)};
    char out[8];
    char* pIn = reinterpret_cast<char*>(in);
    char* pOutBytes = out;
    size_t inLeft = sizeof in, outLeft = sizeof out;
    const bool converted =
        iconv(pDecoded->encoder, &pIn, &inLeft, &pOutBytes, &outLeft) != size_t(-1) &&
        iconv(pDecoded->encoder, nullptr, nullptr, &pOutBytes, &outLeft) != size_t(-1);
    const size_t written = sizeof out - outLeft;
    if (!converted || written == 0 || written > 2)
        return false;
    pOut->append(out, written);
    return true;
}

bool PlatformEncodeCharacter(unsigned codePage, uint32_t c, std::string* pOut)
{
    if (c < 0x80 || (c <= 0xFF && codePage == CP_LATIN_1) ||
        (c >= 0xA0 && c <= 0xFF && codePage == CP_WINDOWS_1252)) {
        pOut->push_back(char(c));
        return true;
    }
    if (codePage == CP_LATIN_1)
        return false;
    if (codePage == CP_WINDOWS_1252) {
        for (int i = 0; i < 32; i++) {
            if (WINDOWS_1252_HIGH[i] == c) {
                pOut->push_back(char(0x80 + i));
                return true;
            }
        }
        return false;
    }
    DecodedPage* pDecoded = nullptr;
    const IconvPage* pPage = ReadyIconvPage(codePage, &pDecoded);
    if (!pPage || c >= 0x10000)
        return false;
    // Single-byte pages are searched whole: iconv would write some letters
    // of the pages that combine as a letter and its accent.
    const bool doubleByte = pPage->leads[0] <= pPage->leads[1];
    if (!doubleByte || (c >= 0x80 && c <= 0x9F)) {
        for (unsigned byte = 0x80; byte < 256; byte++) {
            if (pDecoded->single[byte] == c) {
                pOut->push_back(char(byte));
                return true;
            }
        }
        return false;
    }
    for (size_t i = 0; i < pPage->exceptionCount; i++) {
        if (pPage->exceptions[i].c == c) {
            pOut->push_back(char(pPage->exceptions[i].bytes >> 8));
            pOut->push_back(char(pPage->exceptions[i].bytes & 0xFF));
            return true;
        }
    }
    const size_t start = pOut->size();
    const bool encoded = (c >= 0xE000 && c <= 0xF8FF && EncodePrivateUse(*pPage, c, pOut)) ||
                         IconvEncode(pDecoded, c, pOut);
    if (!encoded)
        return false;
    uint32_t back = 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(pOut->data() + start);
    const size_t written = pOut->size() - start;
    if (PlatformDecodeCharacter(codePage, bytes, written, &back) == written && back == c)
        return true;
    pOut->resize(start);
    return false;
}
