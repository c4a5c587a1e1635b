// The commands, one file each. Each returns its exit code; what it writes
// to the output is checked once it returns.
#pragma once

#include "arguments.h"

int RunList(const Options& options, const Streams& streams);
int RunCheck(const Options& options, const Streams& streams);
int RunSalvage(const Options& options, const Streams& streams);
int RunImport(const Options& options, const Streams& streams);
