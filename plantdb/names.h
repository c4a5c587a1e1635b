// Names between the bytes of a name field and the UTF-8 that plantdb
// reads and writes.
#pragma once

#include <cstdint>
#include <string>

// The name in the field at `field` as the program shows it (up to its NUL,
// at most 63 bytes), in UTF-8.
std::string NameText(const unsigned char* image, uint32_t field, unsigned codePage);

// The bytes the program would store for `name` typed in `codePage`. False
// when it cannot be stored exactly, with *pWhy saying why after "the
// common name ".
bool StorableName(unsigned codePage, const std::string& name, std::string* pBytes,
                  std::string* pWhy);
