// Drives the running program from outside, as a second Win32 process on
// the same desktop would: finds its dialog and message boxes, types into
// its boxes, reads the list, measures its controls, and closes, kills or
// faults it. It also makes and reads database files through the tests'
// own description of the format, so that the checks on the file do not
// share code with the store they check.
//
//   e2e-driver [--timeout MS] [--pid P] [--not-pid P] [--with-box 1]
//              [--out FILE] COMMAND ARGS... [:: COMMAND ARGS...]...
//
// --pid and --not-pid pick the program among several that run at once.
// Every wait is bounded by --timeout. Output is one line per fact, so that
// the harness compares it with plain text. The exit status is 0 when every
// command did what it was asked, 1 otherwise (the reason is on stderr).
//
// This file holds the options and the table of commands; each job lives in
// a file of its own: windows.cpp (finding and working the dialog and its
// boxes), listview.cpp (the list across processes), metrics.cpp (controls
// against the dialog's font), files.cpp (database files), faults.cpp
// (killing and faulting the program).

#include <fcntl.h>
#include <io.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "driver.h"

namespace driver {

DWORD gTimeout = 10000;
DWORD gPid = 0;
DWORD gNotPid = 0;
bool gWithBox = false;

namespace {

FILE* gOut = stdout;
// Inside a virtual desktop nobody reads our stdout: the output goes to a
// file that appears under its name only once it is complete.
std::string gOutPath;

struct Command {
    const char* name;
    size_t arguments;
    void (*run)(const Args&);
};

const Command kCommands[] = {
    {"dialog", 0, CmdDialog},
    {"pid", 0, CmdPid},
    {"alive", 0, CmdAlive},
    {"box", 0, CmdBox},
    {"box-before-dialog", 0, CmdBoxBeforeDialog},
    {"boxes", 0, CmdBoxes},
    {"dismiss", 0, CmdDismiss},
    {"nobox", 0, CmdNoBox},
    {"add", 2, CmdAdd},
    {"addmany", 2, CmdAddMany},
    {"press", 0, CmdPress},
    {"set", 2, CmdSet},
    {"get", 1, CmdGet},
    {"getw", 1, CmdGetWide},
    {"focus", 0, CmdFocus},
    {"selection", 1, CmdSelection},
    {"foreground", 0, CmdForeground},
    {"minimise", 0, CmdMinimise},
    {"iconic", 0, CmdIconic},
    {"acp", 0, CmdAcp},
    {"centre", 1, CmdCentre},
    {"close", 0, CmdClose},
    {"closebutton", 0, CmdCloseButton},
    {"maxbutton", 0, CmdMaxButton},
    {"screenrect", 1, CmdScreenRect},
    {"layout", 0, CmdLayout},
    {"resize", 2, CmdResize},
    {"rows", 0, CmdRows},
    {"columns", 0, CmdColumns},
    {"listfocus", 0, CmdListFocus},
    {"rowheight", 0, CmdRowHeight},
    {"dpichanged", 2, CmdDpiChanged},
    {"look", 0, CmdLook},
    {"top", 0, CmdTop},
    {"cue", 1, CmdCue},
    {"fontfit", 0, CmdFontFit},
    {"makedb", 2, CmdMakeDb},
    {"makepacked", 2, CmdMakePacked},
    {"dumpdb", 1, CmdDumpDb},
    {"poke", 3, CmdPoke},
    {"kill", 0, CmdKill},
    {"fault", 1, CmdFault},
    {"killcycle", 2, CmdKillCycle},
};

void Run(const Args& args)
{
    for (const Command& command : kCommands) {
        if (args[0] != command.name)
            continue;
        if (args.size() != command.arguments + 1)
            Fail("%s takes %u arguments", command.name, static_cast<unsigned>(command.arguments));
        command.run(args);
        return;
    }
    Fail("unknown command %s", args[0].c_str());
}

void FinishOut()
{
    fflush(gOut);
    if (gOut == stdout)
        return;
    fclose(gOut);
    MoveFileExA((gOutPath + ".part").c_str(), gOutPath.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void ParseOption(const std::string& option, const char* value)
{
    if (option == "--timeout") {
        gTimeout = Number(value);
    } else if (option == "--pid") {
        gPid = Number(value);
    } else if (option == "--not-pid") {
        gNotPid = Number(value);
    } else if (option == "--with-box") {
        gWithBox = Number(value) != 0;
    } else if (option == "--out") {
        gOutPath = value;
        FILE* out = fopen((gOutPath + ".part").c_str(), "wb");
        if (!out)
            Fail("cannot write %s", value);
        gOut = out;
    } else {
        Fail("unknown option %s", option.c_str());
    }
}

} // namespace

[[noreturn]] void Fail(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw Failure{text};
}

void Say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(gOut, format, args);
    va_end(args);
    fflush(gOut);
}

unsigned long Number(const std::string& text)
{
    char* end = nullptr;
    unsigned long value = strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end)
        Fail("not a number: %s", text.c_str());
    return value;
}

} // namespace driver

int main(int argc, char** argv)
{
    using namespace driver;
    _setmode(_fileno(stdout), _O_BINARY);
    int i = 1;
    try {
        for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2)
            ParseOption(argv[i], argv[i + 1]);
        Args command;
        for (; i <= argc; ++i) {
            if (i == argc || std::string(argv[i]) == "::") {
                if (command.empty())
                    Fail("empty command");
                Run(command);
                command.clear();
            } else {
                command.push_back(argv[i]);
            }
        }
    } catch (const Failure& failure) {
        fprintf(stderr, "e2e-driver: %s\n", failure.what.c_str());
        if (gOut != stdout)
            fprintf(gOut, "error\t%s\n", failure.what.c_str());
        FinishOut();
        return 1;
    } catch (const std::exception& error) {
        // The format helpers throw on an offset outside the file.
        fprintf(stderr, "e2e-driver: %s\n", error.what());
        if (gOut != stdout)
            fprintf(gOut, "error\t%s\n", error.what());
        FinishOut();
        return 1;
    }
    FinishOut();
    return 0;
}
