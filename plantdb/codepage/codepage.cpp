// The conversions between a code page and UTF-8 that both platforms share:
// code page 65001 itself, and whole names character by character.
#include "codepage/codepage.h"
#include "codepage/utf8.h"

// True when every ASCII byte stands for itself in `codePage`, both ways, as
// in every ANSI code page and UTF-8. Names are only ever stored in such a
// page, and the reader, import and list take ASCII bytes as they are; a
// page that is not so (EBCDIC) would store every letter garbled. Asked
// once for each code page in a row.
static bool AsciiIsItself(unsigned codePage)
{
    static unsigned asked = 0;
    static bool answer = false;
    if (codePage == asked)
        return answer;
    answer = true;
    std::string back;
    for (unsigned char b = 1; b < 0x80 && answer; b++) {
        uint32_t c = 0;
        back.clear();
        answer = DecodeCharacter(codePage, &b, 1, &c) == 1 && c == b &&
                 EncodeCharacter(codePage, c, &back) && back.size() == 1 &&
                 (unsigned char)back[0] == b;
    }
    asked = codePage;
    return answer;
}

bool CodePageSupported(unsigned codePage)
{
    return codePage == UTF8_CODE_PAGE ||
           (PlatformCodePageSupported(codePage) && AsciiIsItself(codePage));
}

bool CharacterSizeSupported(unsigned maxCharSize)
{
    return maxCharSize >= 1 && maxCharSize <= 2;
}

size_t DecodeCharacter(unsigned codePage, const unsigned char* bytes, size_t length,
                       uint32_t* pChar)
{
    if (codePage != UTF8_CODE_PAGE)
        return PlatformDecodeCharacter(codePage, bytes, length, pChar);
    size_t skip = 1;
    const size_t sequence = DecodeUtf8(bytes, length, pChar, &skip);
    if (sequence > 0)
        return sequence;
    *pChar = NO_CHARACTER;
    return skip;
}

bool EncodeCharacter(unsigned codePage, uint32_t c, std::string* pOut)
{
    if (codePage != UTF8_CODE_PAGE)
        return PlatformEncodeCharacter(codePage, c, pOut);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    AppendUtf8(c, pOut);
    return true;
}

bool ConvertToUtf8(unsigned codePage, const char* text, size_t length, std::string* pOut)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    bool exact = true;
    for (size_t i = 0; i < length;) {
        uint32_t c = 0;
        i += DecodeCharacter(codePage, p + i, length - i, &c);
        if (c == NO_CHARACTER) {
            exact = false;
            c = REPLACEMENT_CHARACTER;
        }
        AppendUtf8(c, pOut);
    }
    return exact;
}

bool ConvertFromUtf8(unsigned codePage, const std::string& text, std::string* pOut)
{
    pOut->clear();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        uint32_t c = 0;
        size_t skip = 1;
        const size_t sequence = DecodeUtf8(p + i, text.size() - i, &c, &skip);
        if (sequence == 0 || !EncodeCharacter(codePage, c, pOut))
            return false;
        i += sequence;
    }
    return true;
}
