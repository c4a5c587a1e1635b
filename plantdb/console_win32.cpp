// Text on Windows: the command line comes from the wide API, and every
// conversion between code pages goes through UTF-16 with the system's own
// tables.
#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <vector>

#include "console.h"

unsigned DefaultNameCodePage()
{
    return GetACP();
}

bool CodePageSupported(unsigned codePage)
{
    // IsValidCodePage also accepts code pages that MultiByteToWideChar will
    // not read (UTF-16 among them), so try one byte as well.
    WCHAR wide[4];
    return IsValidCodePage(codePage) && MultiByteToWideChar(codePage, 0, "A", 1, wide, 4) == 1;
}

const char* SupportedCodePagesText()
{
    return "any code page installed on this system";
}

static bool ToWide(unsigned codePage, DWORD flags, const char* text, size_t length,
                   std::vector<WCHAR>* pWide)
{
    pWide->clear();
    if (length == 0)
        return true;
    const int wideLength = MultiByteToWideChar(codePage, flags, text, int(length), nullptr, 0);
    if (wideLength <= 0)
        return false;
    pWide->resize(wideLength);
    return MultiByteToWideChar(codePage, flags, text, int(length), pWide->data(), wideLength) ==
           wideLength;
}

static void FromWide(unsigned codePage, const WCHAR* wide, size_t length, std::string* pOut)
{
    if (length == 0)
        return;
    const int outLength =
        WideCharToMultiByte(codePage, 0, wide, int(length), nullptr, 0, nullptr, nullptr);
    if (outLength <= 0)
        return;
    const size_t start = pOut->size();
    pOut->resize(start + outLength);
    WideCharToMultiByte(codePage, 0, wide, int(length), &(*pOut)[start], outLength, nullptr,
                        nullptr);
}

// Flags 0: bytes that do not convert are replaced, never dropped.
static void Recode(unsigned fromCodePage, unsigned toCodePage, const char* text, size_t length,
                   std::string* pOut)
{
    std::vector<WCHAR> wide;
    ToWide(fromCodePage, 0, text, length, &wide);
    FromWide(toCodePage, wide.data(), wide.size(), pOut);
}

void ConvertToUtf8(unsigned codePage, const char* text, size_t length, std::string* pOut)
{
    Recode(codePage, CP_UTF8, text, length, pOut);
}

bool ConvertFromUtf8(unsigned codePage, const std::string& text, std::string* pOut)
{
    pOut->clear();
    std::vector<WCHAR> wide;
    if (!ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), text.size(), &wide))
        return false;
    if (codePage == CP_UTF8) {
        *pOut = text;
        return true;
    }
    // Best-fit mappings and the default character both come back as some
    // other text, so reading the result back tells an exact conversion.
    FromWide(codePage, wide.data(), wide.size(), pOut);
    std::vector<WCHAR> back;
    return ToWide(codePage, 0, pOut->data(), pOut->size(), &back) && back == wide;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args(count);
    for (int i = 0; i < count; i++)
        FromWide(CP_UTF8, wide[i], wcslen(wide[i]), &args[i]);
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

bool WriteUtf8(FILE* stream, const std::string& text)
{
    // A console shows bytes in its own output code page, not in UTF-8; what
    // that code page lacks appears as '?'. Files and pipes get UTF-8.
    HANDLE handle = HANDLE(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        std::string shown;
        Recode(CP_UTF8, GetConsoleOutputCP(), text.data(), text.size(), &shown);
        return fwrite(shown.data(), 1, shown.size(), stream) == shown.size();
    }
    return fwrite(text.data(), 1, text.size(), stream) == text.size();
}
