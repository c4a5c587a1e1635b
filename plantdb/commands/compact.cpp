// plantdb compact: the records salvage keeps, packed one node after the
// other, so that the program finds room for more adds after them.
#include "commands.h"

Outcome RunCompact(const Options& options, const Streams& streams)
{
    return WriteKeptRecords(options, streams, LAYOUT_PACKED);
}
