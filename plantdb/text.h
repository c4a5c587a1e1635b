// Small pieces of text handling that the formats and the code page
// conversion share.
#pragma once

#include <cstdint>
#include <string>

// Appends the code point `c` (at most U+10FFFF, no surrogate) as UTF-8.
void AppendUtf8(uint32_t c, std::string* pOut);

// The value of one hexadecimal digit of either case, or -1.
int HexDigitValue(int c);
