// Runs the real plantdb executable for the tests. One file per platform.
#pragma once

#include <string>
#include <vector>

// Runs `program` with `args` in `directory`, its stdout and stderr written
// to the files `outPath` and `errPath`, and waits at most `timeoutSeconds`.
// Returns its exit code, or -1 when it could not be started or had to be
// ended for running too long.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& directory, const std::string& outPath, const std::string& errPath,
               int timeoutSeconds);
