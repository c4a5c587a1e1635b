// Runs the real plantdb executable for the tests. One file per platform.
#pragma once

#include <string>
#include <vector>

struct Invocation {
    std::string program;
    std::vector<std::string> args; // UTF-8
    std::string directory;
    std::string inPath; // standard input; empty for the null device
    std::string outPath;
    std::string errPath;
};

// Runs the program and waits at most `timeoutSeconds`. Returns its exit
// code, or -1 when it could not be started or had to be ended for running
// too long.
int RunProgram(const Invocation& run, int timeoutSeconds);

// Starts the program and ends it by force `microseconds` later, as a kill
// would. True when it was still running then; false when it had ended.
bool KillProgramAfter(const Invocation& run, long microseconds);
