// The table of formats that the command line offers.
#include "formats/formats.h"

const ListFormat* const FORMATS[3] = {&PLAIN_FORMAT, &CSV_FORMAT, &JSON_FORMAT};
