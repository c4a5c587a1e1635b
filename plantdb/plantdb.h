// plantdb: lists and checks a plant database without changing it, and
// writes new databases from a damaged one or from what list printed.
#pragma once

#include <cstdio>

#include "outcome.h"

// Runs one command line, whose arguments are UTF-8: help, the version, or
// the parsed command, then the check that its output got out. Everything
// the command prints goes to `out` and `err`; `in` is read where INPUT is
// "-". Returns the exit code, an Outcome's value.
int RunPlantDb(int argc, char** argv, FILE* in, FILE* out, FILE* err);
