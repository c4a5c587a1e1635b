// The console on Windows: the command line comes from the wide API, and a
// console is written in UTF-16, so that every name shows as it is whatever
// the console's code page.
#include <windows.h>

#include <shellapi.h>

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
