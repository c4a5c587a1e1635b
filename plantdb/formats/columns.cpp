// Telling which column holds which name, and which format an input that
// does not parse seems to be in, for import's messages.
#include "formats/columns.h"

#include <cstdio>
#include <cstring>

NameColumn ColumnNamed(const std::string& name)
{
    std::string folded;
    for (const char c : name) {
        if (c == ' ')
            continue;
        folded.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
        if (folded.size() > sizeof "scientificname")
            return COLUMN_OTHER;
    }
    if (folded == "commonname")
        return COLUMN_COMMON;
    if (folded == "scientificname")
        return COLUMN_SCIENTIFIC;
    return COLUMN_OTHER;
}

std::string QuotedForMessage(const std::string& text)
{
    const size_t shown = 40;
    size_t cut = text.size();
    if (cut > shown) {
        cut = shown;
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
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            quoted += hex;
        } else {
            quoted.push_back(char(c));
        }
    }
    return quoted + (cut < text.size() ? "...\"" : "\"");
}

bool HeaderNamesBothColumns(const std::string& line, char separator)
{
    bool seen[3] = {false, false, false};
    size_t start = 0;
    for (;;) {
        const size_t end = line.find(separator, start);
        std::string field = line.substr(start, end == std::string::npos ? end : end - start);
        if (!field.empty() && field.back() == '\r')
            field.pop_back();
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
            field = field.substr(1, field.size() - 2);
        seen[ColumnNamed(field)] = true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return seen[COLUMN_COMMON] && seen[COLUMN_SCIENTIFIC];
}

std::string OtherFormatHint(const std::string& firstLine, const char* asked)
{
    const size_t first = firstLine.find_first_not_of(" \t\r\n");
    const char start = first == std::string::npos ? '\0' : firstLine[first];
    if ((start == '[' || start == '{') && strcmp(asked, "JSON") != 0)
        return " (the input looks like JSON: --json reads it)";
    if (strcmp(asked, "CSV") == 0)
        return "";
    if (HeaderNamesBothColumns(firstLine, '\t'))
        return " (the input is tab-separated CSV with a header row: --csv reads it)";
    if (HeaderNamesBothColumns(firstLine, ',') || HeaderNamesBothColumns(firstLine, ';'))
        return " (the input looks like CSV: --csv reads it)";
    return "";
}
