// Runs plantdb.exe with its standard output and error on a console of its
// own in a chosen output code page, then writes what the console shows as
// UTF-8 lines to a file, so that a script can compare what a user sees.
//   plantdb_console_driver SCREEN CODEPAGE PLANTDB [ARGUMENTS...]
// Exit code: plantdb's, or 100 when the console could not be had.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

static std::string Utf8(const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string text(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), &text[0], size, nullptr,
                        nullptr);
    return text;
}

static int Fail(const char* what)
{
    fprintf(stderr, "console driver: %s (error %lu)\n", what, GetLastError());
    return 100;
}

int main()
{
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args || count < 4) {
        fprintf(stderr, "usage: plantdb_console_driver SCREEN CODEPAGE PLANTDB [ARGUMENTS...]\n");
        return 100;
    }
    std::wstring command;
    for (int i = 3; i < count; i++)
        command += std::wstring(i > 3 ? L" \"" : L"\"") + args[i] + L"\"";

    FreeConsole();
    if (!AllocConsole())
        return Fail("no console");
    if (!SetConsoleOutputCP(UINT(_wtoi(args[2]))))
        return Fail("the code page is refused");
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (screen == INVALID_HANDLE_VALUE || !GetConsoleMode(screen, &mode))
        return Fail("the console cannot be written (no display?)");

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = screen;
    startup.hStdError = screen;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
        return Fail("plantdb does not start");
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0)
        return Fail("plantdb does not end");
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);

    // Every row up to the cursor's, trailing blanks dropped.
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen, &info))
        return Fail("the console cannot be read");
    std::string shown;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; row++) {
        std::wstring line(size_t(info.dwSize.X), L' ');
        DWORD read = 0;
        const COORD at = {0, row};
        ReadConsoleOutputCharacterW(screen, &line[0], DWORD(line.size()), at, &read);
        line.resize(read);
        line.erase(line.find_last_not_of(L' ') + 1);
        if (row < info.dwCursorPosition.Y || !line.empty())
            shown += Utf8(line) + "\n";
    }
    FILE* out = _wfopen(args[1], L"wb");
    if (!out || fwrite(shown.data(), 1, shown.size(), out) != shown.size() || fclose(out) != 0)
        return Fail("the screen cannot be saved");
    return int(code);
}
