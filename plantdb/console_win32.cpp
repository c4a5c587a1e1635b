#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <vector>

#include "console.h"

unsigned DefaultNameCodePage()
{
    return GetACP();
}

unsigned ArgumentCodePage()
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

// Converts through UTF-16, the only road Windows offers between two code
// pages. Flags 0: bytes that do not convert are replaced, never dropped.
static void Recode(unsigned fromCodePage, unsigned toCodePage, const char* text, size_t length,
                   std::string* pOut)
{
    if (length == 0)
        return;
    const int wideLength = MultiByteToWideChar(fromCodePage, 0, text, int(length), nullptr, 0);
    if (wideLength <= 0)
        return;
    std::vector<WCHAR> wide(wideLength);
    MultiByteToWideChar(fromCodePage, 0, text, int(length), wide.data(), wideLength);
    const int outLength =
        WideCharToMultiByte(toCodePage, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (outLength <= 0)
        return;
    const size_t start = pOut->size();
    pOut->resize(start + outLength);
    WideCharToMultiByte(toCodePage, 0, wide.data(), wideLength, &(*pOut)[start], outLength, nullptr,
                        nullptr);
}

void ConvertToUtf8(unsigned codePage, const char* text, size_t length, std::string* pOut)
{
    Recode(codePage, CP_UTF8, text, length, pOut);
}

void PrepareStandardStreams()
{
    // The output is the same bytes on every system: CSV asks for CRLF by
    // itself, and nothing else should gain a CR on the way out.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void WriteUtf8(FILE* stream, const std::string& text)
{
    // A console shows bytes in its own output code page, not in UTF-8; what
    // that code page lacks appears as '?'. Files and pipes get UTF-8.
    HANDLE handle = HANDLE(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        std::string shown;
        Recode(CP_UTF8, GetConsoleOutputCP(), text.data(), text.size(), &shown);
        fwrite(shown.data(), 1, shown.size(), stream);
        return;
    }
    fwrite(text.data(), 1, text.size(), stream);
}
