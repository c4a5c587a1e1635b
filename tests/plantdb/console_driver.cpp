// Runs plantdb.exe with its standard output and error on a console of its
// own in a chosen output code page, then writes what the console shows as
// UTF-8 lines to a file, so that a script can compare what a user sees.
// With --type, plantdb's standard input is the console too, and the UTF-8
// text of TYPED is typed into it key by key before plantdb starts: a line
// feed is the Enter key, and the byte 0x1A is Ctrl+Z.
//   plantdb_console_driver SCREEN CODEPAGE [--type TYPED] PLANTDB [ARGUMENTS...]
// Exit code: plantdb's, or 100 when the console could not be had.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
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

static std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], size);
    return wide;
}

// Puts a key press and its release for each character of `typed` into
// the console's input, as the keyboard would.
static bool TypeInto(HANDLE input, const std::wstring& typed)
{
    for (const wchar_t c : typed) {
        INPUT_RECORD keys[2] = {};
        for (int i = 0; i < 2; i++) {
            KEY_EVENT_RECORD& key = keys[i].Event.KeyEvent;
            keys[i].EventType = KEY_EVENT;
            key.bKeyDown = i == 0;
            key.wRepeatCount = 1;
            if (c == L'\n') {
                key.wVirtualKeyCode = VK_RETURN;
                key.uChar.UnicodeChar = L'\r';
            } else if (c == 0x1A) {
                key.wVirtualKeyCode = 'Z';
                key.dwControlKeyState = LEFT_CTRL_PRESSED;
                key.uChar.UnicodeChar = 0x1A;
            } else {
                const SHORT scan = VkKeyScanW(c);
                key.wVirtualKeyCode = scan == -1 ? 0 : WORD(scan & 0xFF);
                key.uChar.UnicodeChar = c;
            }
        }
        DWORD written = 0;
        if (!WriteConsoleInputW(input, keys, 2, &written) || written != 2)
            return false;
    }
    return true;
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
    const bool typing = count > 4 && wcscmp(args[3], L"--type") == 0;
    const int program = typing ? 5 : 3;
    if (!args || count <= program) {
        fprintf(stderr, "usage: plantdb_console_driver SCREEN CODEPAGE [--type TYPED] PLANTDB "
                        "[ARGUMENTS...]\n");
        return 100;
    }
    std::string typed;
    if (typing) {
        FILE* in = _wfopen(args[4], L"rb");
        if (!in)
            return Fail("the text to type cannot be read");
        char buffer[4096];
        size_t got = 0;
        while ((got = fread(buffer, 1, sizeof buffer, in)) > 0)
            typed.append(buffer, got);
        fclose(in);
    }
    std::wstring command;
    for (int i = program; i < count; i++)
        command += std::wstring(i > program ? L" \"" : L"\"") + args[i] + L"\"";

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

    HANDLE keyboard = INVALID_HANDLE_VALUE;
    if (typing) {
        keyboard =
            CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inherit, OPEN_EXISTING, 0, nullptr);
        if (keyboard == INVALID_HANDLE_VALUE || !TypeInto(keyboard, Wide(typed)))
            return Fail("the console's input cannot be typed into");
    }

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = keyboard;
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
