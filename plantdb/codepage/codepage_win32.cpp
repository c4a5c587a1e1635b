// Code pages on Windows: the system's own tables, one character at a time,
// with invalid bytes reported instead of replaced and no best-fit
// look-alikes, so that a name converts exactly or not at all.
#include <windows.h>

#include "codepage/codepage.h"

unsigned DefaultNameCodePage()
{
    return GetACP();
}

bool PlatformCodePageSupported(unsigned codePage)
{
    // IsValidCodePage also accepts code pages that MultiByteToWideChar will
    // not read (UTF-16 among them), so try one byte as well.
    WCHAR wide[4];
    CPINFO info;
    return IsValidCodePage(codePage) && GetCPInfo(codePage, &info) &&
           CharacterSizeSupported(info.MaxCharSize) &&
           MultiByteToWideChar(codePage, 0, "A", 1, wide, 4) == 1;
}

const char* SupportedCodePagesText()
{
    return "any code page installed on this system of one or two bytes a character that keeps "
           "ASCII as it is, and 65001 (UTF-8)";
}

size_t PlatformDecodeCharacter(unsigned codePage, const unsigned char* bytes, size_t length,
                               uint32_t* pChar)
{
    const char* text = reinterpret_cast<const char*>(bytes);
    WCHAR wide[2];
    // A lead byte without a valid trail byte is undefined alone; the byte
    // after it starts the next character.
    if (IsDBCSLeadByteEx(codePage, bytes[0])) {
        if (length >= 2 &&
            MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, 2, wide, 2) == 1) {
            *pChar = wide[0];
            return 2;
        }
        *pChar = NO_CHARACTER;
        return 1;
    }
    const int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, 1, wide, 2);
    if (units == 1 && (wide[0] < 0xD800 || wide[0] > 0xDFFF))
        *pChar = wide[0];
    else if (units == 2)
        *pChar = 0x10000 + ((wide[0] - 0xD800) << 10) + (wide[1] - 0xDC00);
    else
        *pChar = NO_CHARACTER;
    return 1;
}

bool PlatformEncodeCharacter(unsigned codePage, uint32_t c, std::string* pOut)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    WCHAR wide[2];
    int units = 1;
    if (c < 0x10000) {
        wide[0] = WCHAR(c);
    } else {
        wide[0] = WCHAR(0xD800 + ((c - 0x10000) >> 10));
        wide[1] = WCHAR(0xDC00 + ((c - 0x10000) & 0x3FF));
        units = 2;
    }
    char bytes[8];
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, units, bytes,
                                           sizeof bytes, nullptr, &usedDefault);
    if (length <= 0 || usedDefault)
        return false;
    // Reading the bytes back tells an exact conversion from one the
    // system's tables make only one way.
    uint32_t back = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    if (PlatformDecodeCharacter(codePage, p, size_t(length), &back) != size_t(length) || back != c)
        return false;
    pOut->append(bytes, size_t(length));
    return true;
}
