// Writes the seeds of the plantdb fuzz target: each import fixture as an
// input to its own reader and to the others, in the code pages that matter
// to it, and a few sets of stored names to list and import back.
//   make_plantdb_corpus OUTPUT_DIR FIXTURE...
#include <cstdio>
#include <string>

#include "file_bytes.h"

static bool WriteSeed(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: make_plantdb_corpus OUTPUT_DIR FIXTURE...\n");
        return 2;
    }
    const std::string out = argv[1];
    bool written = true;
    // The header bytes: format, code page (0: 1252, 1: 65001), encoding.
    for (int i = 2; i < argc; i++) {
        // A fixture that cannot be read stops the build rather than giving
        // an empty seed.
        const std::vector<unsigned char> bytes = ReadFileBytes(argv[i]);
        const std::string input(bytes.begin(), bytes.end());
        for (char format = 0; format < 3; format++)
            for (char codePage = 0; codePage < 2; codePage++)
                written =
                    written && WriteSeed(out + "/fixture-" + std::to_string(i) + "-" +
                                             std::to_string(format) + std::to_string(codePage),
                                         std::string{format, codePage, 0} + input);
    }
    // Stored names: a length byte, then the bytes.
    const std::string names = std::string("\x08R\xE9sum\xE9\x81\x9D") + "\x03\xC3\xA9x" +
                              "\x04\x82\xA0\xE6\xA4" + "\x02\\\t";
    for (char format = 0; format < 3; format++)
        for (char codePage = 0; codePage < 6; codePage++)
            written = written &&
                      WriteSeed(out + "/names-" + std::to_string(format) + std::to_string(codePage),
                                std::string{format, codePage, 4} + names);
    if (!written) {
        perror(out.c_str());
        return 1;
    }
    return 0;
}
