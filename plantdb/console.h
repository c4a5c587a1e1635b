// What plantdb needs from the operating system for text: its command line
// as UTF-8, turning names between their code page and UTF-8, and the
// standard streams. One file per platform implements this; the tool's
// logic does not know which it runs on.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The code page names are read in when none is asked for.
unsigned DefaultNameCodePage();

// True when the conversions below can work in `codePage`.
bool CodePageSupported(unsigned codePage);

// The code pages worth naming in --help for this platform.
const char* SupportedCodePagesText();

// Appends `length` bytes of `text` in `codePage`, as UTF-8, to `pOut`.
// Bytes that are not valid in the code page are replaced (by U+FFFD where
// the code page is UTF-8), so the output is always valid UTF-8.
// `codePage` must be supported.
void ConvertToUtf8(unsigned codePage, const char* text, size_t length, std::string* pOut);

// Converts well-formed UTF-8 into `codePage`. False, with *pOut undefined,
// when `text` is not well-formed or a character has no exact equivalent:
// nothing is ever replaced or approximated.
bool ConvertFromUtf8(unsigned codePage, const std::string& text, std::string* pOut);

// The command line, argv[0] first, as UTF-8, whatever the system's code
// page: on Windows taken from the wide command line, so that any path the
// system can open arrives intact.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Puts the standard streams into the state the tool expects: bytes pass
// through unchanged, with no line-end translation; a stream that was
// closed stays unusable, and a write to a closed pipe fails as an error
// instead of ending the process.
void PrepareStandardStreams();

// Writes UTF-8 text to `stream`. Where the stream is a console that reads
// bytes in another code page, the text is converted to it first. False
// when not every byte was written.
bool WriteUtf8(FILE* stream, const std::string& text);
