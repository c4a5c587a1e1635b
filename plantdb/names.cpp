// Names out of a file into UTF-8 for list, and back from UTF-8 into the
// exact bytes the program would have stored, for import.
#include <cstdio>
#include <cstring>

#include "chain.h"
#include "console.h"
#include "names.h"

static const unsigned UTF8_CODE_PAGE = 65001;

std::string NameText(const unsigned char* image, uint32_t field, unsigned codePage)
{
    char name[DB_NAME_SIZE];
    CopyNameField(name, image, field);
    std::string text;
    ConvertToUtf8(codePage, name, strlen(name), &text);
    return text;
}

// Length of the sequence that `lead` starts in well-formed UTF-8.
static size_t SequenceLength(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

static uint32_t CodePointAt(const std::string& text, size_t at, size_t length)
{
    const unsigned char lead = (unsigned char)text[at];
    uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; i++)
        c = c << 6 | ((unsigned char)text[at + i] & 0x3F);
    return c;
}

// The first character of well-formed `name` that `codePage` lacks, as
// "U+XXXX".
static std::string FirstMissingCharacter(unsigned codePage, const std::string& name)
{
    std::string ignored;
    for (size_t at = 0; at < name.size();) {
        const size_t length = SequenceLength((unsigned char)name[at]);
        if (!ConvertFromUtf8(codePage, name.substr(at, length), &ignored)) {
            char text[16];
            snprintf(text, sizeof text, "U+%04X", unsigned(CodePointAt(name, at, length)));
            return text;
        }
        at += length;
    }
    return "a character"; // a code page whose characters depend on each other
}

bool StorableName(unsigned codePage, const std::string& name, std::string* pBytes,
                  std::string* pWhy)
{
    const std::string codePageText = "code page " + std::to_string(codePage);
    std::string ignored;
    if (name.find('\0') != std::string::npos) {
        *pWhy = "holds a NUL, which would end it in the file";
    } else if (!ConvertFromUtf8(UTF8_CODE_PAGE, name, &ignored)) {
        *pWhy = "is not valid UTF-8";
    } else if (!ConvertFromUtf8(codePage, name, pBytes)) {
        *pWhy =
            "holds " + FirstMissingCharacter(codePage, name) + ", which " + codePageText + " lacks";
    } else if (pBytes->find('\0') != std::string::npos) {
        *pWhy = "holds a NUL in " + codePageText;
    } else if (pBytes->size() > DB_NAME_SIZE - 1) {
        *pWhy = "is " + std::to_string(pBytes->size()) + " bytes in " + codePageText +
                "; a name holds at most " + std::to_string(DB_NAME_SIZE - 1);
    } else {
        return true;
    }
    return false;
}
