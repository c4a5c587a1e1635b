// Runs one command line: help, or the parsed command, then the check that
// its output got out; and the one table from outcomes to exit codes.
#include "arguments.h"
#include "plantdb.h"

static int ExitCode(Outcome outcome)
{
    switch (outcome) {
    case OUTCOME_SOUND:
        return PLANTDB_EXIT_SOUND;
    case OUTCOME_BAD_MAGIC:
        return PLANTDB_EXIT_BAD_MAGIC;
    case OUTCOME_BAD_HEAD:
        return PLANTDB_EXIT_BAD_HEAD;
    case OUTCOME_LINK_OUTSIDE:
        return PLANTDB_EXIT_LINK_OUTSIDE;
    case OUTCOME_NAME_UNTERMINATED:
        return PLANTDB_EXIT_NAME_UNTERMINATED;
    case OUTCOME_NAME_REPLACED:
        return PLANTDB_EXIT_NAME_REPLACED;
    case OUTCOME_USAGE:
        return PLANTDB_EXIT_USAGE;
    case OUTCOME_DATA:
        return PLANTDB_EXIT_DATA;
    case OUTCOME_NO_INPUT:
        return PLANTDB_EXIT_NO_INPUT;
    case OUTCOME_CANNOT_CREATE:
        return PLANTDB_EXIT_CANNOT_CREATE;
    case OUTCOME_IO_ERROR:
        break;
    }
    return PLANTDB_EXIT_IO_ERROR;
}

static Outcome Run(int argc, char** argv, const Streams& streams)
{
    Outcome outcome = OUTCOME_SOUND;
    if (WantsHelp(argc, argv)) {
        PrintUsage(streams.out);
    } else {
        Options options;
        std::string usage;
        if (!ParseArguments(argc, argv, &options, &usage)) {
            PrintError(streams.err, usage);
            PrintLine(streams.err, "Try 'plantdb --help' for more information.");
            return OUTCOME_USAGE;
        }
        outcome = options.command->run(options, streams);
    }
    if (!OutputWritten(streams.out)) {
        PrintError(streams.err, "cannot write the output");
        return OUTCOME_IO_ERROR;
    }
    return outcome;
}

int RunPlantDb(int argc, char** argv, FILE* in, FILE* out, FILE* err)
{
    const Streams streams = {in, out, err};
    return ExitCode(Run(argc, argv, streams));
}
