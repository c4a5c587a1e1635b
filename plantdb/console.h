// What plantdb needs from the operating system: turning the bytes of a name
// into UTF-8, and writing UTF-8 to the standard streams. One file per
// platform implements this; the tool's logic does not know which it runs on.
#pragma once

#include <cstdio>
#include <string>

// The code page names are read in when none is asked for, and the one the
// command line arrives in (for echoing file names back).
unsigned DefaultNameCodePage();
unsigned ArgumentCodePage();

// True when ConvertToUtf8 can read text in `codePage`.
bool CodePageSupported(unsigned codePage);

// Appends `length` bytes of `text` in `codePage`, as UTF-8, to `pOut`.
// Bytes that are not valid in the code page are replaced (by U+FFFD where
// the code page is UTF-8), so the output is always valid UTF-8.
// `codePage` must be supported.
void ConvertToUtf8(unsigned codePage, const char* text, size_t length, std::string* pOut);

// Puts stdout and stderr into the state WriteUtf8 expects: bytes pass
// through unchanged, with no line-end translation.
void PrepareStandardStreams();

// Writes UTF-8 text to `stream`. Where the stream is a console that reads
// bytes in another code page, the text is converted to it first.
void WriteUtf8(FILE* stream, const std::string& text);

// The code pages worth naming in --help for this platform.
const char* SupportedCodePagesText();
