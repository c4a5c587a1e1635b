// Runs one command line: help, the version, or the parsed command, then the
// check that its output got out.
#include "arguments.h"
#include "plantdb.h"

int RunPlantDb(int argc, char** argv, FILE* in, FILE* out, FILE* err)
{
    if (WantsHelp(argc, argv)) {
        PrintUsage(out);
        return FinishOutput(out, err, PLANTDB_EXIT_SOUND);
    }
    if (WantsVersion(argc, argv)) {
        PrintVersion(out);
        return FinishOutput(out, err, PLANTDB_EXIT_SOUND);
    }
    Options options;
    const int usage = ParseArguments(argc, argv, &options, err);
    if (usage != PLANTDB_EXIT_SOUND)
        return usage;
    const Streams streams = {in, out, err};
    return FinishOutput(out, err, options.command->run(options, streams));
}
