// The commands, one file each, and the table the command line is parsed
// against. Each command prints what it has to say and returns its outcome;
// what it writes to the output is checked once it returns.
#pragma once

#include "dbfile/database_file.h"
#include "dbfile/new_file.h"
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

// What the command line asked for. A new option is a field here, set where
// the line is parsed, and checked against the command's entry there.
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

// Every command, in the order the help text and the messages name them.
extern const CommandEntry COMMANDS[5];

// Reads the FILE of list and check: its operand, or DB_FILE_NAME in the
// current folder where there is none. Where that default is missing, the
// failure says where plantdb looked.
bool ReadFileOperand(const Options& options, DatabaseFile* pFile, Failure* pFailure);

Outcome RunList(const Options& options, const Streams& streams);
Outcome RunCheck(const Options& options, const Streams& streams);
Outcome RunSalvage(const Options& options, const Streams& streams);
Outcome RunImport(const Options& options, const Streams& streams);
Outcome RunCompact(const Options& options, const Streams& streams);
