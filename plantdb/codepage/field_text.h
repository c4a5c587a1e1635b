// Field text: a name between the code-page bytes of its field and the
// UTF-8 that plantdb reads and writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One character of a stored name: where its UTF-8 and its stored bytes lie.
struct NameCharacter {
    uint32_t c;    // NO_CHARACTER where the bytes stand for none
    bool exact;    // import writes `c` back as these same bytes
    size_t textAt; // its UTF-8 in ListedName::text (U+FFFD where there is no character)
    size_t textSize;
    size_t bytesAt; // its bytes in ListedName::bytes
    size_t bytesSize;
};

// A stored name as list shows it.
struct ListedName {
    std::string text;  // UTF-8, U+FFFD for each run of undefined bytes
    std::string bytes; // as stored, up to the NUL
    std::vector<NameCharacter> characters;
    bool exact; // every character is exact
};

// A byte that a name read back gives as it is stored (\xHH in plain form),
// and where it goes: before the byte at `at` of the name's UTF-8 text.
struct StoredByte {
    size_t at;
    unsigned char byte;
};

// The name in the field at `field` as the program shows it (up to its NUL,
// at most 63 bytes).
ListedName NameText(const unsigned char* image, uint32_t field, unsigned codePage);

// The same into *pName, whose buffers are kept: list reads every name of a
// file into the same two. Without `withCharacters`, `characters` stays
// empty for a name of ASCII alone, which is exact and its own text: what
// CSV and JSON need, at a fraction of the cost.
void ReadNameText(const unsigned char* image, uint32_t field, unsigned codePage,
                  bool withCharacters, ListedName* pName);

// The bytes the program would store for `name` typed in `codePage`, with
// the bytes in `stored` placed as they are. False when it cannot be stored
// exactly, with *pWhy saying why after "the common name ".
bool StorableName(unsigned codePage, const std::string& name, const std::vector<StoredByte>& stored,
                  std::string* pBytes, std::string* pWhy);
