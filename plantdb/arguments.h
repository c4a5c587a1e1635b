// The command line: which command runs, in which format, on which files.
#pragma once

#include <cstdio>

#include <string>

#include "formats/formats.h"
#include "outcome.h"
#include "output.h"

struct Options;

struct CommandEntry {
    const char* name;
    const char* operandsText; // for "NAME needs ...", where operands are required
    int minOperands;
    int maxOperands;
    bool takesFormat; // --csv and --json
    bool takesBom;    // --bom, with a format that has one
    Outcome (*run)(const Options& options, const Streams& streams);
};

struct Options {
    const CommandEntry* command;
    const ListFormat* format; // PLAIN_FORMAT unless --csv or --json
    bool formatGiven;
    bool bom;
    unsigned codePage;
    InputEncoding encoding; // of import's INPUT; ENCODING_AUTO unless --encoding
    const char* operands[2];
    int operandCount;
    // import --csv: the columns that hold the names, and whether the
    // first row is data; import: check everything, write nothing.
    bool columnsGiven;
    ColumnChoice columns;
    bool noHeader;
    bool dryRun;
};

// True for the argument that asks for help, wherever it stands before "--".
bool WantsHelp(int argc, char** argv);

// True for the argument that asks for the version, wherever it stands
// before "--".
bool WantsVersion(int argc, char** argv);

// Writes the help text to `out`.
void PrintUsage(FILE* out);

// Writes "plantdb VERSION" to `out`.
void PrintVersion(FILE* out);

// Fills *pOptions, or returns false with *pWhy saying what is wrong.
bool ParseArguments(int argc, char** argv, Options* pOptions, std::string* pWhy);
