// plantdb: lists and checks a plant database without changing it, and
// writes new databases from a damaged one or from what list printed.
#pragma once

#include <cstdio>

// Exit codes. The damage codes are ordered by how much of the file is lost:
// when a file has several kinds of damage, the lowest code is returned. The
// others follow the BSD sysexits convention.
constexpr int PLANTDB_EXIT_SOUND = 0;
constexpr int PLANTDB_EXIT_BAD_MAGIC = 2;
constexpr int PLANTDB_EXIT_BAD_HEAD = 3;
constexpr int PLANTDB_EXIT_LINK_OUTSIDE = 4;
constexpr int PLANTDB_EXIT_NAME_UNTERMINATED = 5;
// A name that CSV or JSON could not carry exactly was listed with U+FFFD,
// or with a character that import would store otherwise.
constexpr int PLANTDB_EXIT_NAME_REPLACED = 6;
constexpr int PLANTDB_EXIT_USAGE = 64;
constexpr int PLANTDB_EXIT_DATA = 65; // an input the database cannot hold
constexpr int PLANTDB_EXIT_NO_INPUT = 66;
constexpr int PLANTDB_EXIT_CANNOT_CREATE = 73;
constexpr int PLANTDB_EXIT_IO_ERROR = 74;

// Runs one command line, whose arguments are UTF-8. Everything the command
// prints goes to `out` and `err`; `in` is read where INPUT is "-". Returns
// the exit code.
int RunPlantDb(int argc, char** argv, FILE* in, FILE* out, FILE* err);
