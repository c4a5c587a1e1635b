// The commands, one file each. Each prints what it has to say and returns
// its outcome; what it writes to the output is checked once it returns.
#pragma once

#include "arguments.h"

Outcome RunList(const Options& options, const Streams& streams);
Outcome RunCheck(const Options& options, const Streams& streams);
Outcome RunSalvage(const Options& options, const Streams& streams);
Outcome RunImport(const Options& options, const Streams& streams);
