// UTF-8, the one encoder and decoder of the tool: for the names under code
// page 65001, the formats' escapes and the messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Appends the code point `c` (at most U+10FFFF, no surrogate) as UTF-8.
void AppendUtf8(uint32_t c, std::string* pOut);

// Reads the sequence at the start of `length` bytes at `p` (`length` at
// least 1). When it is well-formed, returns its length with the character
// in *pChar. Otherwise returns 0 and *pSkip is how many bytes one
// replacement stands for: the longest start of a sequence that could still
// have been well-formed, at least one byte.
size_t DecodeUtf8(const unsigned char* p, size_t length, uint32_t* pChar, size_t* pSkip);

// How many of the `length` bytes at `p` are ASCII from the start, up to the
// first NUL or byte beyond ASCII: text that every code page the tool takes
// stores as it is.
// Inline: the reader and import run it over every byte of a plain name.
inline size_t PlainAsciiPrefix(const unsigned char* p, size_t length)
{
    // Eight bytes at a time: a NUL becomes 0xFF less one, and a byte
    // beyond ASCII has its high bit already.
    const uint64_t ones = 0x0101010101010101u;
    size_t at = 0;
    for (uint64_t word = 0; at + 8 <= length; at += 8) {
        memcpy(&word, p + at, 8);
        if (((word - ones) | word) & (ones << 7))
            break;
    }
    while (at < length && unsigned(p[at]) - 1 < 0x7F)
        at++;
    return at;
}

// True when all of `text` is well-formed UTF-8.
bool IsUtf8(const std::string& text);
