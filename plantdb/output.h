// How plantdb speaks: UTF-8 lines on its streams, its messages prefixed
// with its name, and the one check that tells whether all output got out.
#pragma once

#include <cstdio>
#include <string>

#include "outcome.h"

// The streams of one run.
struct Streams {
    FILE* in;
    FILE* out;
    FILE* err;
};

// A command-line argument as it may be echoed in a message: the arguments
// are UTF-8, and anything else in them is replaced.
std::string ArgumentText(const char* arg);

// Writes `line` and a line feed. False when the stream failed.
bool PrintLine(FILE* stream, const std::string& line);

// Writes "plantdb: MESSAGE" and a line feed to `err`.
void PrintError(FILE* err, const std::string& message);

// Prints the failure's message on `err` and returns its outcome.
Outcome Report(FILE* err, const Failure& failure);

// Flushes `out`. True when everything written to it got out.
bool OutputWritten(FILE* out);
