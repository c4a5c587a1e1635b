// The UTF-8 encoder and decoder that every part of the tool shares.
#include "codepage/utf8.h"

// Writes no error for a surrogate or a value past U+10FFFF, so callers pass real characters;
// ReadNameText swaps NO_CHARACTER for U+FFFD first.
void AppendUtf8(uint32_t c, std::string* pOut)
{
    if (c < 0x80) {
        pOut->push_back(char(c));
    } else if (c < 0x800) {
        pOut->push_back(char(0xC0 | c >> 6));
        pOut->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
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

// Reads p[0] unchecked, so `length` must be at least 1. On malformed input it returns 0 and leaves
// *pChar as it was.
size_t DecodeUtf8(const unsigned char* p, size_t length, uint32_t* pChar, size_t* pSkip)
{
    *pSkip = 1;
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        *pChar = lead;
        return 1;
    }
    size_t sequence = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        sequence = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        sequence = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        sequence = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        // A stray trail byte, C0, C1 or F5-FF: *pSkip stays 1.
        return 0;
    }
    // Keeps the lead's payload bits: 0x0F for a sequence of three.
    uint32_t c = lead & (0x7F >> sequence);
    for (size_t i = 1; i < sequence; i++) {
        const unsigned char lowest = i == 1 ? low : 0x80;
        const unsigned char highest = i == 1 ? high : 0xBF;
        // The length test comes first, so a cut-off sequence is not read past its end. For E2 82
        // 41, *pSkip is 2 and 41 starts afresh.
        if (i >= length || p[i] < lowest || p[i] > highest) {
            *pSkip = i;
            return 0;
        }
        c = c << 6 | (p[i] & 0x3F);
    }
    *pChar = c;
    return sequence;
}

// Empty text passes, as NameBytes needs for the empty piece between adjacent stored bytes.
bool IsUtf8(const std::string& text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        uint32_t c = 0;
        size_t skip = 1;
        const size_t sequence = DecodeUtf8(p + i, text.size() - i, &c, &skip);
        if (sequence == 0)
            return false;
        i += sequence;
    }
    return true;
}
