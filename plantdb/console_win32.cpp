// The console on Windows: the command line comes from the wide API, and a
// console is written in UTF-16, so that every name shows as it is whatever
// the console's code page.
#include <windows.h>

#include <shellapi.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>

#include <vector>

#include "console.h"

static std::vector<WCHAR> WideText(const std::string& text)
{
    std::vector<WCHAR> wide;
    if (text.empty())
        return wide;
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    if (length <= 0)
        return wide;
    wide.resize(length);
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

static std::string Utf8Text(const WCHAR* wide, size_t length)
{
    std::string text;
    if (length == 0)
        return text;
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide, int(length), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return text;
    text.resize(size);
    WideCharToMultiByte(CP_UTF8, 0, wide, int(length), &text[0], size, nullptr, nullptr);
    return text;
}

std::string ConsoleBytes(unsigned codePage, const std::string& text)
{
    const std::vector<WCHAR> wide = WideText(text);
    std::string bytes;
    if (wide.empty())
        return bytes;
    // Without the flag, the system writes look-alikes: "Oillet" for
    // "Œillet" in a code page without "Œ".
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* fallback = codePage == CP_UTF8 ? nullptr : "?";
    const int size = WideCharToMultiByte(codePage, flags, wide.data(), int(wide.size()), nullptr, 0,
                                         fallback, nullptr);
    if (size <= 0)
        return bytes;
    bytes.resize(size);
    WideCharToMultiByte(codePage, flags, wide.data(), int(wide.size()), &bytes[0], size, fallback,
                        nullptr);
    return bytes;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args(count);
    for (int i = 0; i < count; i++)
        args[i] = Utf8Text(wide[i], wcslen(wide[i]));
    LocalFree(wide);
    return args;
}

void PrepareStandardStreams()
{
    // The output is the same bytes on every system: CSV asks for CRLF by
    // itself, and nothing else should gain a CR on the way out, nor lose
    // one on the way in.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

// Writes all of `wide` to the console, in pieces a console takes at once.
// False, with *pTaken still 0, where the console takes no UTF-16 at all.
static bool WriteConsoleText(HANDLE console, const std::vector<WCHAR>& wide, size_t* pTaken)
{
    const size_t PIECE = 8192;
    *pTaken = 0;
    while (*pTaken < wide.size()) {
        const size_t left = wide.size() - *pTaken;
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + *pTaken, DWORD(left < PIECE ? left : PIECE),
                           &written, nullptr) ||
            written == 0)
            return false;
        *pTaken += written;
    }
    return true;
}

bool WriteUtf8(FILE* stream, const std::string& text)
{
    // Files and pipes get the UTF-8 bytes. A console gets UTF-16: through
    // the C library it would be sent a byte at a time, and a console in
    // code page 65001 then shows each half of a character as a
    // replacement.
    HANDLE handle = HANDLE(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return fwrite(text.data(), 1, text.size(), stream) == text.size();
    // What the stream holds goes first, so that the order stays.
    if (fflush(stream) != 0)
        return false;
    size_t taken = 0;
    if (WriteConsoleText(handle, WideText(text), &taken))
        return true;
    if (taken > 0)
        return false;
    // A console that takes no UTF-16 gets its own code page; what that
    // lacks shows as '?'.
    const std::string shown = ConsoleBytes(GetConsoleOutputCP(), text);
    return fwrite(shown.data(), 1, shown.size(), stream) == shown.size() && fflush(stream) == 0;
}

bool IsConsoleInput(FILE* stream)
{
    HANDLE handle = HANDLE(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// UTF-16 units asked of the console at once.
static const DWORD TYPED_UNITS = 1024;

// What the console gave and the reader has not taken yet: the console
// gives a line at a time, and a line may be longer than the reader asks.
static char gTyped[TYPED_UNITS * 3 + 8];
static size_t gTypedAt;
static size_t gTypedEnd;
static bool gAtLineStart = true;
static bool gTypingEnded;
// The first half of a pair that the last read cut off.
static WCHAR gHighSurrogate;

// Reads the next piece from the console into gTyped.
static bool ReadTyped(HANDLE console, int* pError)
{
    WCHAR wide[TYPED_UNITS + 1];
    size_t units = 0;
    if (gHighSurrogate) {
        wide[units++] = gHighSurrogate;
        gHighSurrogate = 0;
    }
    DWORD got = 0;
    // Ctrl+C ends a read with nothing. The input is not whole then, so
    // it is a failure, and nothing is written.
    if (!ReadConsoleW(console, wide + units, TYPED_UNITS, &got, nullptr) || got == 0) {
        *pError = EINTR;
        return false;
    }
    size_t kept = units + got;
    for (size_t i = units; i < units + got; i++) {
        if (gAtLineStart && wide[i] == 0x1A) {
            gTypingEnded = true;
            kept = i;
            break;
        }
        gAtLineStart = wide[i] == L'\n';
    }
    if (!gTypingEnded && kept > 0 && wide[kept - 1] >= 0xD800 && wide[kept - 1] <= 0xDBFF)
        gHighSurrogate = wide[--kept];
    const int size = kept == 0 ? 0
                               : WideCharToMultiByte(CP_UTF8, 0, wide, int(kept), gTyped,
                                                     int(sizeof gTyped), nullptr, nullptr);
    gTypedAt = 0;
    gTypedEnd = size > 0 ? size_t(size) : 0;
    return true;
}

size_t ReadConsoleText(FILE* stream, unsigned char* buffer, size_t size, int* pError)
{
    HANDLE console = HANDLE(_get_osfhandle(_fileno(stream)));
    while (gTypedAt == gTypedEnd && !gTypingEnded)
        if (!ReadTyped(console, pError))
            return 0;
    const size_t left = gTypedEnd - gTypedAt;
    const size_t taken = left < size ? left : size;
    memcpy(buffer, gTyped + gTypedAt, taken);
    gTypedAt += taken;
    return taken;
}
