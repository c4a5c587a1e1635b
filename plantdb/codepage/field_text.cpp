// Names out of a file into UTF-8 for list, and back from UTF-8 into the
// exact bytes the program would have stored, for import.
#include <cstdio>
#include <cstring>

#include "codepage/codepage.h"
#include "database.h"
#include "codepage/field_text.h"
#include "codepage/utf8.h"

// True when every ASCII byte stands for itself in `codePage`, both ways, as
// in every ANSI code page and UTF-8: such bytes then need no lookup. Asked
// once for each code page in a row, since list asks it for every name.
static bool AsciiIsItself(unsigned codePage)
{
    static unsigned asked = 0;
    static bool answer = false;
    if (codePage == asked)
        return answer;
    answer = true;
    std::string back;
    for (unsigned char b = 1; b < 0x80 && answer; b++) {
        uint32_t c = 0;
        back.clear();
        answer = DecodeCharacter(codePage, &b, 1, &c) == 1 && c == b &&
                 EncodeCharacter(codePage, c, &back) && back.size() == 1 &&
                 (unsigned char)back[0] == b;
    }
    asked = codePage;
    return answer;
}

ListedName NameText(const unsigned char* image, uint32_t field, unsigned codePage)
{
    ListedName name;
    ReadNameText(image, field, codePage, true, &name);
    return name;
}

void ReadNameText(const unsigned char* image, uint32_t field, unsigned codePage,
                  bool withCharacters, ListedName* pName)
{
    // The field up to its NUL, at most DB_NAME_SIZE - 1 bytes, as the
    // program shows it.
    const char* stored = reinterpret_cast<const char*>(image + field);
    const void* nul = memchr(stored, 0, DB_NAME_SIZE - 1);
    ListedName& name = *pName;
    name.bytes.assign(stored, nul ? static_cast<const char*>(nul) - stored : DB_NAME_SIZE - 1);
    name.text.clear();
    name.characters.clear();
    name.exact = true;
    const bool ascii = AsciiIsItself(codePage);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name.bytes.data());
    const size_t size = name.bytes.size();
    if (ascii && !withCharacters) {
        size_t ascii = 0;
        while (ascii < size && p[ascii] < 0x80)
            ascii++;
        if (ascii == size) {
            name.text.assign(name.bytes.data(), size);
            return;
        }
    }
    name.characters.reserve(size);
    std::string back;
    for (size_t at = 0; at < size;) {
        // A run of ASCII starts at a character boundary, so none of it is
        // the trail byte of a character of two: each byte is itself.
        size_t run = at;
        while (ascii && run < size && p[run] < 0x80)
            run++;
        if (run > at) {
            const size_t textAt = name.text.size() - at;
            for (size_t i = at; i < run; i++)
                name.characters.push_back({p[i], true, textAt + i, 1, i, 1});
            name.text.append(name.bytes, at, run - at);
            at = run;
            continue;
        }
        NameCharacter character = {};
        character.bytesAt = at;
        character.textAt = name.text.size();
        character.bytesSize = DecodeCharacter(codePage, p + at, size - at, &character.c);
        back.clear();
        // A character that the code page holds twice comes back in the
        // bytes it prefers, which need not be these.
        character.exact =
            character.c != NO_CHARACTER && EncodeCharacter(codePage, character.c, &back) &&
            back.size() == character.bytesSize && memcmp(back.data(), p + at, back.size()) == 0;
        AppendUtf8(character.c != NO_CHARACTER ? character.c : REPLACEMENT_CHARACTER, &name.text);
        character.textSize = name.text.size() - character.textAt;
        name.exact = name.exact && character.exact;
        name.characters.push_back(character);
        at += character.bytesSize;
    }
}

// True where the character shows as itself in a message: not a control,
// a space of another width, a mark that combines with the letter before
// it, a sign of the text's direction or a private one.
static bool ShowsAsItself(uint32_t c)
{
    return c >= 0xA0 && c != 0xAD && !(c >= 0x0300 && c <= 0x036F) &&
           !(c >= 0x2000 && c <= 0x200F) && !(c >= 0x2028 && c <= 0x202F) &&
           !(c >= 0x205F && c <= 0x206F) && c != 0xFEFF && !(c >= 0xE000 && c <= 0xF8FF) &&
           !(c >= 0xFFF0 && c <= 0xFFFF) && c < 0xF0000;
}

// The first character of well-formed `name` that `codePage` lacks, as
// "U+XXXX", with the character itself beside it where it shows as itself.
static std::string FirstMissingCharacter(unsigned codePage, const std::string& name)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data());
    std::string ignored;
    for (size_t at = 0; at < name.size();) {
        uint32_t c = 0;
        size_t skip = 1;
        const size_t length = DecodeUtf8(p + at, name.size() - at, &c, &skip);
        if (length == 0)
            break;
        if (!EncodeCharacter(codePage, c, &ignored)) {
            char text[16];
            snprintf(text, sizeof text, "U+%04X", unsigned(c));
            return ShowsAsItself(c) ? "\"" + name.substr(at, length) + "\" (" + text + ")" : text;
        }
        at += length;
    }
    return "a character";
}

// Converts the text of a name and places the stored bytes among it.
// False where a piece of the text between them is not well-formed or
// holds a character the code page lacks.
static bool NameBytes(unsigned codePage, const std::string& name,
                      const std::vector<StoredByte>& stored, std::string* pBytes, bool* pUtf8)
{
    pBytes->clear();
    *pUtf8 = true;
    size_t from = 0;
    std::string piece;
    for (size_t i = 0; i <= stored.size(); i++) {
        const size_t to = i < stored.size() ? stored[i].at : name.size();
        const std::string text = name.substr(from, to - from);
        if (!IsUtf8(text)) {
            *pUtf8 = false;
            return false;
        }
        if (!ConvertFromUtf8(codePage, text, &piece))
            return false;
        *pBytes += piece;
        if (i < stored.size())
            pBytes->push_back(char(stored[i].byte));
        from = to;
    }
    return true;
}

bool StorableName(unsigned codePage, const std::string& name, const std::vector<StoredByte>& stored,
                  std::string* pBytes, std::string* pWhy)
{
    const std::string codePageText = "code page " + std::to_string(codePage);
    bool utf8 = true;
    if (name.find('\0') != std::string::npos) {
        *pWhy = "holds a NUL, which would end it in the file";
    } else if (!NameBytes(codePage, name, stored, pBytes, &utf8)) {
        *pWhy = !utf8 ? "is not valid UTF-8"
                      : "holds " + FirstMissingCharacter(codePage, name) + ", which " +
                            codePageText + " lacks";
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
