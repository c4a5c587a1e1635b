/*
 * Encodes code points as UTF-8 and decodes single hexadecimal digits, keeping no state between
 * calls.
 */
#include "text.h"

void AppendUtf8(uint32_t c, std::string* pOut)
{
    if (c < 0x80) {
        pOut->push_back(char(c));
    } else if (c < 0x800) {
        pOut->push_back(char(0xC0 | c >> 6));
        pOut->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC: the top 4 bits, then two groups of 6.
        pOut->push_back(char(0xE0 | c >> 12));
        pOut->push_back(char(0x80 | (c >> 6 & 0x3F)));
        pOut->push_back(char(0x80 | (c & 0x3F)));
    } else {
        pOut->push_back(char(0xF0 | c >> 18));
        pOut->push_back(char(0x80 | (c >> 12 & 0x3F)));
        pOut->push_back(char(0x80 | (c >> 6 & 0x3F)));
        pOut->push_back(char(0x80 | (c & 0x3F)));
    }
}

int HexDigitValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // No digit yields a negative value, so this cannot be mistaken for one.
    return -1;
}
