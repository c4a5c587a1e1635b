// The commands, one file each. Each prints what it has to say and returns
// its outcome; what it writes to the output is checked once it returns.
#pragma once

#include "arguments.h"
#include "dbfile/new_file.h"

Outcome RunList(const Options& options, const Streams& streams);
Outcome RunCheck(const Options& options, const Streams& streams);
Outcome RunSalvage(const Options& options, const Streams& streams);
Outcome RunImport(const Options& options, const Streams& streams);
Outcome RunCompact(const Options& options, const Streams& streams);

// Salvage and compact: the records of SOURCE that are worth keeping, in a
// new TARGET in `layout`.
Outcome WriteKeptRecords(const Options& options, const Streams& streams, Layout layout);
