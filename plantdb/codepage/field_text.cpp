// Names out of a file into UTF-8 for list, and back from UTF-8 into the
// exact bytes the program would have stored, for import.
#include <cstdio>
#include <cstring>

#include "codepage/codepage.h"
#include "database.h"
#include "name_field.h"
#include "codepage/field_text.h"
#include "codepage/utf8.h"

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
    ListedName& name = *pName;
    name.bytes.assign(reinterpret_cast<const char*>(image + field), NameFieldLength(image, field));
    name.text.clear();
    name.characters.clear();
    name.exact = true;
    // Every code page the tool takes holds ASCII as it is, and the bytes
    // end before any NUL.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name.bytes.data());
    const size_t size = name.bytes.size();
    if (!withCharacters && PlainAsciiPrefix(p, size) == size) {
        name.text.assign(name.bytes.data(), size);
        return;
    }
    name.characters.reserve(size);
    std::string back;
    for (size_t at = 0; at < size;) {
        // A run of ASCII starts at a character boundary, so none of it is
        // the trail byte of a character of two: each byte is itself.
        const size_t run = at + PlainAsciiPrefix(p + at, size - at);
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
    // Built for a refusal only: most names are stored.
    const auto codePageText = [codePage] { return "code page " + std::to_string(codePage); };
    bool utf8 = true;
    if (name.find('\0') != std::string::npos) {
        *pWhy = "holds a NUL, which would end it in the file";
    } else if (!NameBytes(codePage, name, stored, pBytes, &utf8)) {
        *pWhy = !utf8 ? "is not valid UTF-8"
                      : "holds " + FirstMissingCharacter(codePage, name) + ", which " +
                            codePageText() + " lacks";
    } else if (pBytes->find('\0') != std::string::npos) {
        *pWhy = "holds a NUL in " + codePageText();
    } else if (pBytes->size() > DB_NAME_SIZE - 1) {
        *pWhy = "is " + std::to_string(pBytes->size()) + " bytes in " + codePageText() +
                "; a name holds at most " + std::to_string(DB_NAME_SIZE - 1);
    } else {
        return true;
    }
    return false;
}
