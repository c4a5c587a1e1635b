// The three forms that list writes and import reads back: plain lines, CSV
// and JSON. Each lives in a file of its own; the commands reach them only
// through a ListFormat, so that a new command or format touches one place.
#pragma once

#include <cstdint>
#include <string>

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

// Where a parser stands between records; as constructed before the first.
struct ParseState {
    int stage = 0;
    // CSV: the separator and the columns the header names.
    char separator = ',';
    size_t fields = 0;
    size_t commonColumn = 0;
    size_t scientificColumn = 0;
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
