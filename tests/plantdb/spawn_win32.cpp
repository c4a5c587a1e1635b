// Starting plantdb.exe for the tests with CreateProcessW, so that UTF-8
// arguments arrive whole whatever the ANSI code page.
#include <windows.h>

#include "spawn.h"

// Start turns the invocation into one quoted UTF-16 command line and three inheritable stream
// handles, and returns the process handle, which its caller must close. RunProgram and
// KillProgramAfter wait on that handle with a time limit and terminate the process when the limit
// passes.
static std::wstring Widen(const std::string& text)
{
    // Length -1 makes the count include the terminating null: "ab" gives 3, and the resize below
    // cuts it to 2. A failed conversion gives 0 and ends as an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(size_t(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], length);
    wide.resize(wide.size() - 1);
    return wide;
}

// Quotes one argument the way CommandLineToArgvW and the C runtime read it
// back: backslashes are literal unless they precede a quote.
static std::wstring QuoteArgument(const std::wstring& arg)
{
    // An empty argument must be quoted too, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            backslashes++;
            continue;
        }
        // Backslashes before a quote are doubled and one more escapes the quote itself, so one
        // backslash and a quote become three backslashes and a quote.
        if (c == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    // Trailing backslashes are doubled, or the last would escape the closing quote.
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

// The handle must be inheritable for the child to use it as a stream. Opening for writing empties
// an existing file.
static HANDLE OpenInherited(const std::string& path, bool write)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileW(Widen(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts the program with its streams on the invocation's files. Null when
// it could not be started.
static HANDLE Start(const Invocation& run)
{
    std::wstring commandLine = QuoteArgument(Widen(run.program));
    for (const std::string& arg : run.args)
        commandLine += L" " + QuoteArgument(Widen(arg));

    HANDLE in = OpenInherited(run.inPath.empty() ? "NUL" : run.inPath, false);
    HANDLE out = OpenInherited(run.outPath, true);
    HANDLE err = OpenInherited(run.errPath, true);
    PROCESS_INFORMATION process = {};
    BOOL started = FALSE;
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        // CreateProcessW may write to its command line, so it gets the string's own mutable
        // buffer. The TRUE lets the child inherit the stream handles.
        started =
            CreateProcessW(Widen(run.program).c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0,
                           nullptr, Widen(run.directory).c_str(), &startup, &process);
    }
    // The child holds its own inherited copies, so these are closed whether or not it started.
    for (HANDLE handle : {in, out, err})
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    if (!started)
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

int RunProgram(const Invocation& run, int timeoutSeconds)
{
    HANDLE process = Start(run);
    if (!process)
        return -1;
    int code = -1;
    if (WaitForSingleObject(process, DWORD(timeoutSeconds) * 1000) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        if (GetExitCodeProcess(process, &exitCode))
            code = int(exitCode);
    } else {
        // TerminateProcess only begins the ending; the wait gives the process up to ten seconds to
        // be gone. The code stays -1.
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 10000);
    }
    CloseHandle(process);
    return code;
}

bool KillProgramAfter(const Invocation& run, long microseconds)
{
    HANDLE process = Start(run);
    if (!process)
        return false;
    // Whole milliseconds only: 1500 microseconds wait 1 ms, and anything under 1000 just checks
    // whether the process has ended.
    const bool running = WaitForSingleObject(process, DWORD(microseconds / 1000)) == WAIT_TIMEOUT;
    if (running) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 10000);
    }
    CloseHandle(process);
    return running;
}
