// The command table: each command's operands, the options it takes and the
// function that runs it; and the FILE operand that list and check share.
#include "commands/commands.h"
#include "platform/files.h"

const CommandEntry COMMANDS[5] = {
    {"list", "", 0, 1, true, true, RunList},
    {"check", "", 0, 1, false, false, RunCheck},
    {"salvage", "SOURCE and TARGET", 2, 2, false, false, RunSalvage},
    {"import", "INPUT and TARGET", 2, 2, true, false, RunImport},
    {"compact", "SOURCE and TARGET", 2, 2, false, false, RunCompact},
};

bool ReadFileOperand(const Options& options, DatabaseFile* pFile, Failure* pFailure)
{
    const bool given = options.operandCount > 0;
    const char* path = given ? options.operands[0] : DB_FILE_NAME;
    if (ReadDatabaseFile(path, ArgumentText(path), pFile, pFailure))
        return true;
    // Run in another folder than the program's, the default names nothing.
    if (!given && !PathExists(DB_FILE_NAME))
        pFailure->text += " (with no FILE, plantdb reads " + std::string(DB_FILE_NAME) +
                          " in the current folder: run it in Kestova's folder, or name the file)";
    return false;
}
