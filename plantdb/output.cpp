// Messages and the final check of the output, the same for every command.
#include <cstring>

#include "codepage/codepage.h"
#include "console.h"
#include "output.h"

std::string ArgumentText(const char* arg)
{
    std::string text;
    ConvertToUtf8(UTF8_CODE_PAGE, arg, strlen(arg), &text);
    return text;
}

bool PrintLine(FILE* stream, const std::string& line)
{
    return WriteUtf8(stream, line + "\n");
}

void PrintError(FILE* err, const std::string& message)
{
    PrintLine(err, "plantdb: " + message);
}

Outcome Report(FILE* err, const Failure& failure)
{
    PrintError(err, failure.text);
    return failure.outcome;
}

bool OutputWritten(FILE* out)
{
    return fflush(out) == 0 && !ferror(out);
}
