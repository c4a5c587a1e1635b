// Names out of a file into UTF-8 for list, and back from UTF-8 into the
// exact bytes the program would have stored, for import.
#include <cstdio>
#include <cstring>

#include "chain.h"
#include "codepage.h"
#include "names.h"
#include "utf8.h"

// `field` is the offset of the name within the image, such as node + DB_NODE_COMMON_NAME. The
// length comes from strlen, so this relies on CopyNameField leaving a NUL within the DB_NAME_SIZE
// bytes.
std::string NameText(const unsigned char* image, uint32_t field, unsigned codePage)
{
    char name[DB_NAME_SIZE];
    CopyNameField(name, image, field);
    std::string text;
    ConvertToUtf8(codePage, name, strlen(name), &text);
    return text;
}

// The first character of well-formed `name` that `codePage` lacks, as
// "U+XXXX".
static std::string FirstMissingCharacter(unsigned codePage, const std::string& name)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data());
    std::string ignored;
    for (size_t at = 0; at < name.size();) {
        uint32_t c = 0;
        size_t skip = 1;
        const size_t length = DecodeUtf8(p + at, name.size() - at, &c, &skip);
        // Each character is encoded by itself just to see whether that succeeds; the bytes
        // gathered in `ignored` are never used.
        if (!EncodeCharacter(codePage, c, &ignored)) {
            char text[16];
            // Pads to at least four digits: 0x142 gives "U+0142", and 0x1F33F gives "U+1F33F".
            snprintf(text, sizeof text, "U+%04X", unsigned(c));
            return text;
        }
        at += length;
    }
    // Keeps the caller's sentence whole if every character encodes singly although the conversion
    // of the full name failed.
    return "a character";
}

// The order of the tests matters: FirstMissingCharacter needs the well-formed text that IsUtf8 has
// established, and the last two tests look at converted bytes. The limit counts those bytes, not
// characters or UTF-8 length. Use `pBytes` only on true, as a name refused for its length has
// already filled it; `pWhy` is set only on false.
bool StorableName(unsigned codePage, const std::string& name, std::string* pBytes,
                  std::string* pWhy)
{
    const std::string codePageText = "code page " + std::to_string(codePage);
    if (name.find('\0') != std::string::npos) {
        *pWhy = "holds a NUL, which would end it in the file";
    } else if (!IsUtf8(name)) {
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
