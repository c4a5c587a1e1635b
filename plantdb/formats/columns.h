// The names of the two columns as spreadsheets, data frames and list itself
// spell them, for the CSV header and the JSON keys alike.
#pragma once

#include <string>

enum NameColumn {
    COLUMN_OTHER,
    COLUMN_COMMON,
    COLUMN_SCIENTIFIC,
};

// A header name or key as it is compared: in lower case, without spaces,
// '_' and '-'.
std::string FoldedColumnName(const std::string& name);

// Which name a header or key stands for: "Common Name", "commonName",
// "COMMON NAME", " common  name ", "common_name" are all the common name.
NameColumn ColumnNamed(const std::string& name);

// `text` in double quotes, cut to a length fit for a message, with its
// control characters written \t, \r, \n or \xHH.
std::string QuotedForMessage(const std::string& text);

// True when `line`, cut at `separator`, names both columns: a header row.
bool HeaderNamesBothColumns(const std::string& line, char separator);

// What the start of an input looks like when it is not the format asked
// for, as " (... --csv reads it)", or "" where it looks like nothing else.
// `firstLine` is its first line as decoded, `asked` the format's name.
std::string OtherFormatHint(const std::string& firstLine, const char* asked);
