// Messages and the final check of the output, the same for every command.
#include <cstring>

#include "codepage.h"
#include "console.h"
#include "output.h"
#include "plantdb.h"

std::string ArgumentText(const char* arg)
{
    std::string text;
    ConvertToUtf8(UTF8_CODE_PAGE, arg, strlen(arg), &text);
    return text;
}

std::string RecordCountText(uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " record" : " records");
}

bool PrintLine(FILE* stream, const std::string& line)
{
    return WriteUtf8(stream, line + "\n");
}

void PrintError(FILE* err, const std::string& message)
{
    PrintLine(err, "plantdb: " + message);
}

int FinishOutput(FILE* out, FILE* err, int status)
{
    if (fflush(out) == 0 && !ferror(out))
        return status;
    PrintError(err, "cannot write the output");
    return PLANTDB_EXIT_IO_ERROR;
}
