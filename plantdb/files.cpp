// The words for what went wrong with a file, the same on every platform.
#include "files.h"

// Puts a FileError into words that callers append to their own message, as after "cannot open
// NAME: ".
std::string FileErrorText(const FileError& error)
{
    switch (error.problem) {
    case PROBLEM_NONE:
        break;
    case PROBLEM_NOT_FOUND:
        return "no such file or folder";
    case PROBLEM_ACCESS_DENIED:
        return "permission denied";
    case PROBLEM_IN_USE:
        return "the file is in use by another program; close Kestova first";
    case PROBLEM_IS_FOLDER:
        return "it is a folder";
    case PROBLEM_NOT_REGULAR:
        return "it is not a regular file";
    case PROBLEM_EXISTS:
        return "it exists";
    case PROBLEM_NO_SPACE:
        return "no space left on the disk";
    case PROBLEM_READ_ONLY:
        return "the disk is read-only";
    // The one problem worded by the error's own systemText instead of a fixed phrase.
    case PROBLEM_OTHER:
        return error.systemText;
    }
    // Reached for PROBLEM_NONE and for a value that matches no case.
    return "unknown error";
}
