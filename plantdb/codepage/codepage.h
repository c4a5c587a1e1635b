// Code pages: which characters the bytes of a stored name stand for, and
// which bytes stand for a character. Code page 65001 (UTF-8) is the same on
// every system; for the others one file per platform answers, so that a
// name reads the same on Linux as on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr unsigned UTF8_CODE_PAGE = 65001;

// What DecodeCharacter gives for bytes that stand for no character.
constexpr uint32_t NO_CHARACTER = 0xFFFFFFFF;

// What UTF-8 text shows in place of such bytes.
constexpr uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The code page names are read in when none is asked for.
unsigned DefaultNameCodePage();

// True when the conversions below can work in `codePage`, and every ASCII
// byte stands for itself in it.
bool CodePageSupported(unsigned codePage);

// The code pages worth naming in --help for this platform.
const char* SupportedCodePagesText();

// Reads the character at the start of `length` bytes (at least 1) at
// `bytes` in `codePage`, which must be supported. Returns how many bytes it
// takes, with the character in *pChar; where the bytes are undefined in the
// code page (a byte it leaves unassigned, a lead byte without a valid
// trail byte, a sequence that is not UTF-8), *pChar is NO_CHARACTER and the
// count is how many bytes one replacement stands for.
size_t DecodeCharacter(unsigned codePage, const unsigned char* bytes, size_t length,
                       uint32_t* pChar);

// Appends the bytes that stand for `c` in `codePage`. False, with nothing
// appended, where the code page has no exact equivalent: nothing is ever
// approximated.
bool EncodeCharacter(unsigned codePage, uint32_t c, std::string* pOut);

// Appends `length` bytes of `text` in `codePage`, as UTF-8, to `pOut`, each
// undefined run replaced by U+FFFD. False when there was such a run, so
// that the text is not what the bytes say.
bool ConvertToUtf8(unsigned codePage, const char* text, size_t length, std::string* pOut);

// Converts well-formed UTF-8 into `codePage`. False, with *pOut undefined,
// when `text` is not well-formed or a character has no exact equivalent.
bool ConvertFromUtf8(unsigned codePage, const std::string& text, std::string* pOut);

// True where the conversions below can read a code page whose characters
// take at most `maxCharSize` bytes: they read a character alone, so only
// code pages of one or two bytes a character qualify, not those whose
// characters depend on what comes before them (UTF-7, GB 18030, the ISO
// 2022 encodings).
bool CharacterSizeSupported(unsigned maxCharSize);

// What each platform file provides for the code pages other than 65001;
// the functions above call them.
bool PlatformCodePageSupported(unsigned codePage);
size_t PlatformDecodeCharacter(unsigned codePage, const unsigned char* bytes, size_t length,
                               uint32_t* pChar);
bool PlatformEncodeCharacter(unsigned codePage, uint32_t c, std::string* pOut);
