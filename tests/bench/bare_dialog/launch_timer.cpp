// Measures, inside Wine, the time from starting a program until it shows a
// visible top-level window, then closes that window. Programs are started in
// turn, round after round, so that a slow moment of the machine is shared;
// each round takes them in a new order, so that none always follows the
// same one.
//
//   launch_timer ROUNDS LABEL DIR EXE ARGS [LABEL DIR EXE ARGS ...]
//
// DIR becomes the program's current directory; ARGS (which may be empty)
// follows the quoted EXE on its command line. Prints one line per program:
//   LABEL median_ms min_ms max_ms ms_of_round_1 ms_of_round_2 ...
// Every wait is bounded; a program that shows nothing in time is ended.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Program {
    std::string label;
    std::string dir;
    std::string exe;
    std::string args;
    std::vector<double> times;
};

struct Search {
    DWORD processId;
    HWND hFound;
};

BOOL CALLBACK FindShownWindow(HWND hWnd, LPARAM lParam)
{
    Search* pSearch = reinterpret_cast<Search*>(lParam);
    DWORD processId = 0;
    GetWindowThreadProcessId(hWnd, &processId);
    if (processId == pSearch->processId && IsWindowVisible(hWnd)) {
        pSearch->hFound = hWnd;
        return FALSE;
    }
    return TRUE;
}

double Elapsed(const LARGE_INTEGER& from, const LARGE_INTEGER& frequency)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart - from.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// Milliseconds until the program's first visible window, or -1.
double TimeLaunch(const Program& program)
{
    LARGE_INTEGER frequency, start;
    QueryPerformanceFrequency(&frequency);
    std::string commandLine = "\"" + program.exe + "\"";
    if (!program.args.empty())
        commandLine += " " + program.args;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(program.exe.c_str(), &commandLine[0], NULL, NULL, FALSE, 0, NULL,
                        program.dir.c_str(), &startup, &process)) {
        fprintf(stderr, "%s: cannot start (error %lu)\n", program.label.c_str(), GetLastError());
        return -1;
    }
    Search search = {process.dwProcessId, NULL};
    double shownAfter = -1;
    for (;;) {
        EnumWindows(FindShownWindow, reinterpret_cast<LPARAM>(&search));
        if (search.hFound) {
            shownAfter = Elapsed(start, frequency);
            break;
        }
        // Doubles as the pause between two looks.
        if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) {
            fprintf(stderr, "%s: ended before showing a window\n", program.label.c_str());
            break;
        }
        if (Elapsed(start, frequency) > 30000) {
            fprintf(stderr, "%s: no window within 30 s\n", program.label.c_str());
            break;
        }
    }
    if (search.hFound)
        PostMessageA(search.hFound, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
        fprintf(stderr, "%s: still running 10 s after the close; ended\n", program.label.c_str());
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
        shownAfter = -1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return shownAfter;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? atoi(argv[1]) : 0;
    if (argc < 6 || (argc - 2) % 4 != 0 || rounds < 1) {
        fprintf(stderr, "usage: launch_timer ROUNDS LABEL DIR EXE ARGS [LABEL DIR EXE ARGS ...]\n");
        return 2;
    }
    std::vector<Program> programs;
    for (int i = 2; i < argc; i += 4)
        programs.push_back(Program{argv[i], argv[i + 1], argv[i + 2], argv[i + 3], {}});

    // One launch each first, unmeasured: the first start of a program
    // pays for reading it and its DLLs from disk.
    for (const Program& program : programs) {
        if (TimeLaunch(program) < 0)
            return 1;
    }
    std::vector<size_t> order(programs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // A fixed seed: two runs take the same orders.
    unsigned seed = 1;
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = order.size() - 1; i > 0; --i) {
            seed = seed * 1103515245u + 12345u;
            std::swap(order[i], order[(seed >> 16) % (i + 1)]);
        }
        for (size_t i : order) {
            Program& program = programs[i];
            const double ms = TimeLaunch(program);
            if (ms < 0)
                return 1;
            program.times.push_back(ms);
        }
    }
    for (const Program& program : programs) {
        std::vector<double> t = program.times;
        std::sort(t.begin(), t.end());
        const size_t n = t.size();
        const double median = n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
        printf("%s %.1f %.1f %.1f", program.label.c_str(), median, t.front(), t.back());
        for (double ms : program.times)
            printf(" %.1f", ms);
        printf("\n");
    }
    return 0;
}
