// The words for what went wrong with a file, the same on every platform:
// those of the C library where it has words for it.
#include "platform/files.h"

std::string FileErrorText(const FileError& error)
{
    switch (error.problem) {
    case PROBLEM_NONE:
        break;
    case PROBLEM_NOT_FOUND:
        return "No such file or directory";
    case PROBLEM_ACCESS_DENIED:
        return "Permission denied";
    case PROBLEM_IN_USE:
        return "the file is in use by another program; close Kestova first";
    case PROBLEM_IS_FOLDER:
        return "Is a directory";
    case PROBLEM_NOT_REGULAR:
        return "Not a regular file";
    case PROBLEM_EXISTS:
        return "File exists";
    case PROBLEM_NO_SPACE:
        return "No space left on device";
    case PROBLEM_READ_ONLY:
        return "Read-only file system";
    case PROBLEM_OTHER:
        return error.systemText;
    }
    return "unknown error";
}
