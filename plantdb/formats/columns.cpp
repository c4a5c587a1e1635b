// Telling which column holds which name, and which format an input that
// does not parse seems to be in, for import's messages.
#include "formats/columns.h"
#include "formats/formats.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Matches column names loosely, reads the --columns choice, and words the hints and quotes that
// messages show. Names are compared in folded form, so ColumnNamed, the duplicate check in
// ParseColumnChoice and the header test agree on what counts as the same name. OtherFormatHint
// builds on HeaderNamesBothColumns, which splits a line and asks ColumnNamed about each field.
std::string FoldedColumnName(const std::string& name)
{
    std::string folded;
    // "Common_Name" and "COMMON-NAME" both become "commonname". Only ASCII letters change case;
    // bytes of other UTF-8 characters pass through as they are.
    for (const char c : name)
        if (c != ' ' && c != '_' && c != '-')
            folded.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    return folded;
}

NameColumn ColumnNamed(const std::string& name)
{
    // A long field is no name of a column; it is not folded whole.
    if (name.size() > 64)
        return COLUMN_OTHER;
    const std::string folded = FoldedColumnName(name);
    if (folded == "commonname")
        return COLUMN_COMMON;
    if (folded == "scientificname")
        return COLUMN_SCIENTIFIC;
    return COLUMN_OTHER;
}

std::string QuotedForMessage(const std::string& text)
{
    // Counted in bytes of the input, before escapes lengthen it.
    const size_t shown = 40;
    size_t cut = text.size();
    if (cut > shown) {
        cut = shown;
        // text[cut] is the first byte left out. If it continues a character, the cut moves back to
        // that character's lead byte: a two-byte character at 39 and 40 moves the cut to 39,
        // dropping it whole.
        while (cut > 0 && ((unsigned char)text[cut] & 0xC0) == 0x80)
            cut--; // not inside a UTF-8 character
    }
    // A control character from the input would act on the terminal that
    // shows the message, or hide what it says.
    std::string quoted = "\"";
    for (size_t i = 0; i < cut; i++) {
        const unsigned char c = (unsigned char)text[i];
        if (c == '\t' || c == '\r' || c == '\n') {
            quoted += c == '\t' ? "\\t" : c == '\r' ? "\\r" : "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            // An escape such as \x1B takes four characters and the NUL, five of the eight bytes.
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            quoted += hex;
        } else {
            quoted.push_back(char(c));
        }
    }
    return quoted + (cut < text.size() ? "...\"" : "\"");
}

// On false, *pChoice may already be partly overwritten, so only a true result makes it usable.
bool ParseColumnChoice(const char* text, ColumnChoice* pChoice, std::string* pWhy)
{
    const std::string value = text;
    const size_t comma = value.find(',');
    const std::string usage = "--columns takes COMMON,SCIENTIFIC: the two columns that hold the "
                              "names, each by its header name or its number from 1";
    // Exactly one comma, with something on both sides of it.
    if (comma == std::string::npos || value.find(',', comma + 1) != std::string::npos ||
        comma == 0 || comma + 1 == value.size()) {
        *pWhy = usage;
        return false;
    }
    const std::string parts[2] = {value.substr(0, comma), value.substr(comma + 1)};
    std::string* names[2] = {&pChoice->commonName, &pChoice->scientificName};
    size_t* numbers[2] = {&pChoice->commonNumber, &pChoice->scientificNumber};
    for (int i = 0; i < 2; i++) {
        const std::string& part = parts[i];
        *numbers[i] = 0;
        names[i]->clear();
        // Anything with a non-digit is a name, so "3a" is a name and "3" a number. A name leaves
        // its number at 0, which is how the two are told apart.
        if (part.find_first_not_of("0123456789") != std::string::npos) {
            *names[i] = part;
            continue;
        }
        // More than three digits become 0 and are refused below, so strtoul cannot overflow; "007"
        // is still column 7.
        const unsigned long number = part.size() > 3 ? 0 : strtoul(part.c_str(), nullptr, 10);
        if (number == 0 || number > FIELD_COUNT_LIMIT) {
            *pWhy = "--columns: column " + part +
                    " does not exist; columns are numbered from 1 "
                    "to " +
                    std::to_string(FIELD_COUNT_LIMIT);
            return false;
        }
        *numbers[i] = number;
    }
    // Two zeros mean two names, not the same column. A name paired with a number cannot be
    // compared without the header row, so that pair passes here.
    const bool sameNumber =
        pChoice->commonNumber != 0 && pChoice->commonNumber == pChoice->scientificNumber;
    const bool sameName = pChoice->commonNumber == 0 && pChoice->scientificNumber == 0 &&
                          FoldedColumnName(parts[0]) == FoldedColumnName(parts[1]);
    if (sameNumber || sameName) {
        *pWhy = "--columns names the same column for both names";
        return false;
    }
    return true;
}

bool HeaderNamesBothColumns(const std::string& line, char separator)
{
    // Indexed by NameColumn; the slot for COLUMN_OTHER is set but not read.
    bool seen[3] = {false, false, false};
    size_t start = 0;
    for (;;) {
        const size_t end = line.find(separator, start);
        std::string field = line.substr(start, end == std::string::npos ? end : end - start);
        // The carriage return goes first, since it would otherwise stand after a closing quote and
        // keep the quotes from being stripped.
        if (!field.empty() && field.back() == '\r')
            field.pop_back();
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
            field = field.substr(1, field.size() - 2);
        seen[ColumnNamed(field)] = true;
        // Tested after the field is noted, so the last field, which has no separator behind it,
        // counts too.
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return seen[COLUMN_COMMON] && seen[COLUMN_SCIENTIFIC];
}

std::string OtherFormatHint(const std::string& firstLine, const char* asked)
{
    // Leading blanks are skipped, so an indented bracket still shows JSON; a blank line gives NUL,
    // which matches neither bracket.
    const size_t first = firstLine.find_first_not_of(" \t\r\n");
    const char start = first == std::string::npos ? '\0' : firstLine[first];
    if ((start == '[' || start == '{') && strcmp(asked, "JSON") != 0)
        return " (the input looks like JSON: --json reads it)";
    // The hints below all suggest --csv, which is no help to someone who already asked for it.
    if (strcmp(asked, "CSV") == 0)
        return "";
    if (HeaderNamesBothColumns(firstLine, '\t'))
        return " (the input is tab-separated CSV with a header row: --csv reads it)";
    if (HeaderNamesBothColumns(firstLine, ',') || HeaderNamesBothColumns(firstLine, ';'))
        return " (the input looks like CSV: --csv reads it)";
    return "";
}
