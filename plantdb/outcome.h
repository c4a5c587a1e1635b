// What a command or a step of one came to, each value the exit code the
// process ends with. The steps return these and say nothing; the command
// prints.
#pragma once

#include <string>

// The damage outcomes come first, ordered by how much of the file is lost,
// so that the lowest stands for a file with several kinds of damage. The
// others follow the BSD sysexits convention.
enum Outcome {
    OUTCOME_SOUND = 0,
    OUTCOME_BAD_MAGIC = 2,
    OUTCOME_BAD_HEAD = 3,
    OUTCOME_LINK_OUTSIDE = 4,
    OUTCOME_NAME_UNTERMINATED = 5,
    // A name that CSV or JSON could not carry exactly was listed with
    // U+FFFD, or with a character that import would store otherwise.
    OUTCOME_NAME_REPLACED = 6,
    OUTCOME_USAGE = 64,
    OUTCOME_DATA = 65, // an input the database cannot hold
    OUTCOME_NO_INPUT = 66,
    OUTCOME_CANNOT_CREATE = 73,
    OUTCOME_IO_ERROR = 74,
};

// A step that did not succeed: how it ends the command, and the message
// that says why, printed after "plantdb: ".
struct Failure {
    Outcome outcome;
    std::string text;
};
