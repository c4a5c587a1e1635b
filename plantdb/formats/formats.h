// The three forms that list writes and import reads back: plain lines, CSV
// and JSON. Each lives in a file of its own; the commands reach them only
// through a ListFormat, so that a new command or format touches one place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/input.h"
#include "codepage/field_text.h"

struct ParsedRecord {
    std::string commonName; // UTF-8, escapes undone
    std::string scientificName;
    // Bytes that the names give as stored, where the format can say so.
    std::vector<StoredByte> commonStored;
    std::vector<StoredByte> scientificStored;
    uint64_t line; // where the record starts
};

enum ParseResult {
    PARSE_RECORD, // *pRecord holds the next record
    PARSE_END,    // the input ended where a record could have started
    PARSE_ERROR,  // *pError says where and what, as LineText does
};

// The columns of a CSV that hold the names, where the header's own names
// do not say it (--columns): each by header name, or by number from 1.
struct ColumnChoice {
    std::string commonName;
    std::string scientificName;
    size_t commonNumber = 0; // 0: by name
    size_t scientificNumber = 0;
};

// Reads the value of --columns, COMMON,SCIENTIFIC. False, with *pWhy, where
// it does not name two columns.
bool ParseColumnChoice(const char* text, ColumnChoice* pChoice, std::string* pWhy);

// Where a parser stands between records; as constructed before the first,
// with what the command line asks of a CSV set.
struct ParseState {
    int stage = 0;
    // CSV, as asked: the columns, and whether there is a header row.
    bool columnsChosen = false;
    ColumnChoice columnChoice;
    bool noHeader = false;
    // CSV: the separator and the columns the header names.
    char separator = ',';
    size_t fields = 0;
    size_t commonColumn = 0;
    size_t scientificColumn = 0;
    // The header row's fields as written, and which were quoted: a row the
    // same in both is the header again.
    std::vector<std::string> headerFields;
    std::vector<bool> headerQuoted;
    // The first row, with --no-header: read with the header's rules, and
    // handed out as the first record.
    bool firstRowHeld = false;
    ParsedRecord firstRow;
    // Rows that are no record: a line of separators only, as a spreadsheet
    // writes the empty rows of a sheet, and the header row again, as where
    // two lists were put one after the other.
    LineList emptyRows;
    LineList repeatedHeaders;
    // The "sep=" line the input opened with, as written, and the lines
    // that repeat it, as where two Excel exports were put one after the
    // other.
    std::string sepLine;
    LineList repeatedSepLines;
    // JSON: the keys the names came from, and the first of those ignored.
    std::string commonKey;
    std::string scientificKey;
    std::string ignoredKeys;
    size_t ignoredKeyCount = 0;
    // Where the names were taken from, when that is not the form list
    // writes: said on standard error, so that a user sees which columns
    // became the names.
    std::string columns;
};

struct ListFormat {
    const char* name; // for messages: "plain", "CSV", "JSON"
    const char* flag; // the option that asks for it; null for the one used without
    bool takesBom;    // --bom applies to it
    bool keepsBytes;  // it writes every name exactly, whatever its bytes
    // What comes before the first record; `bom` asks for a UTF-8
    // byte-order mark where the format has one.
    void (*start)(bool bom, std::string* pOut);
    // Record number `record` (from 1). A format that cannot give a name's
    // bytes as they are writes its text, U+FFFD included.
    void (*record)(uint32_t record, const ListedName& commonName, const ListedName& scientificName,
                   std::string* pOut);
    // What follows the last of `records` records.
    void (*end)(uint32_t records, std::string* pOut);
    ParseResult (*read)(InputReader* pIn, ParseState* pState, ParsedRecord* pRecord,
                        std::string* pError);
};

extern const ListFormat PLAIN_FORMAT;
extern const ListFormat CSV_FORMAT;
extern const ListFormat JSON_FORMAT;

// Every format, the one used without an option first.
extern const ListFormat* const FORMATS[3];
