// What a command or a step of one came to. The steps return these and say
// nothing; the command prints, and the exit code for each outcome is chosen
// once, in plantdb.cpp.
#pragma once

#include <string>

// The damage outcomes come first, ordered by how much of the file is lost,
// so that the lowest stands for a file with several kinds of damage.
enum Outcome {
    OUTCOME_SOUND,
    OUTCOME_BAD_MAGIC,
    OUTCOME_BAD_HEAD,
    OUTCOME_LINK_OUTSIDE,
    OUTCOME_NAME_UNTERMINATED,
    OUTCOME_NAME_REPLACED, // listed in a format that could not give its bytes
    OUTCOME_USAGE,
    OUTCOME_DATA, // an input the database cannot hold
    OUTCOME_NO_INPUT,
    OUTCOME_CANNOT_CREATE,
    OUTCOME_IO_ERROR,
};

// A step that did not succeed: how it ends the command, and the message
// that says why, printed after "plantdb: ".
struct Failure {
    Outcome outcome;
    std::string text;
};
