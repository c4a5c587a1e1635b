// What plantdb needs from the operating system's console: its command line
// as UTF-8 and the standard streams. One file per platform implements
// this; the tool's logic does not know which it runs on.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The command line, argv[0] first, as UTF-8, whatever the system's code
// page: on Windows taken from the wide command line, so that any path the
// system can open arrives intact.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Puts the standard streams into the state the tool expects: bytes pass
// through unchanged, with no line-end translation; a stream that was
// closed stays unusable, and a write to a closed pipe fails as an error
// instead of ending the process.
void PrepareStandardStreams();

// True where `stream` is a console that a user types into, which gives
// text, not bytes: on Windows only. A terminal elsewhere gives the bytes
// typed, and a pipe or a file gives its bytes everywhere.
bool IsConsoleInput(FILE* stream);

// Reads what is typed into the console `stream` as UTF-8, up to `size`
// bytes (at least 4). A line that starts with Ctrl+Z ends the input, as
// Windows users end it. 0 at the end, or on a failure with *pError set.
size_t ReadConsoleText(FILE* stream, unsigned char* buffer, size_t size, int* pError);

// Writes UTF-8 text to `stream`. Where the stream is a console that reads
// bytes in another code page, the text is converted to it first. False
// when not every byte was written.
bool WriteUtf8(FILE* stream, const std::string& text);

// `text` in the bytes of `codePage`, as a console in that code page is
// sent it where it takes no UTF-16: a character the code page lacks
// becomes '?', never a look-alike. Windows only.
std::string ConsoleBytes(unsigned codePage, const std::string& text);
