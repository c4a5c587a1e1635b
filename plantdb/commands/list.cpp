// plantdb list: the records the program would load, in the order they
// were added, in one of the three formats; damage is reported on stderr.
#include <cstdio>

#include "codepage/codepage.h"
#include "codepage/field_text.h"
#include "commands/commands.h"
#include "console.h"

// "FILE: record N: the common name ..." for a name that `format` could not
// write as its bytes.
static std::string ReplacedNameText(const std::string& fileText, uint32_t record, bool common,
                                    const ListedName& name, unsigned codePage,
                                    const ListFormat& format)
{
    std::string bytes;
    bool undefined = false;
    for (const NameCharacter& character : name.characters) {
        if (character.exact)
            continue;
        undefined = undefined || character.c == NO_CHARACTER;
        for (size_t i = 0; i < character.bytesSize; i++) {
            char hex[4];
            snprintf(hex, sizeof hex, "%02X", (unsigned char)name.bytes[character.bytesAt + i]);
            bytes += (bytes.empty() ? "" : " ") + std::string(hex);
        }
    }
    return fileText + ": record " + std::to_string(record) + ": the " +
           (common ? "common" : "scientific") + " name holds bytes (" + bytes + ") that " +
           (undefined
                ? "code page " + std::to_string(codePage) + " leaves undefined, listed as U+FFFD"
                : "import would store otherwise") +
           "; " + format.name + " cannot keep them, plain form keeps them as \\xHH";
}

Outcome RunList(const Options& options, const Streams& streams)
{
    DatabaseFile file;
    Failure failure;
    if (!ReadFileOperand(options, &file, &failure))
        return Report(streams.err, failure);

    // Once the output fails, nothing more is written to it; the check at
    // the end says so. Records go out in pieces of about OUTPUT_PIECE
    // bytes, since a write per record costs more than the record (on a
    // Windows console, a round trip each).
    const size_t OUTPUT_PIECE = 65536;
    const ListFormat& format = *options.format;
    std::string text;
    text.reserve(OUTPUT_PIECE + 4096);
    format.start(options.bom, &text);
    bool written = true;
    bool replaced = false;
    ListedName names[2];
    for (size_t i = 0; i < file.nodes.size() && written; i++) {
        const uint32_t node = file.nodes[i];
        ReadNameText(file.image.get(), node + DB_NODE_COMMON_NAME, options.codePage,
                     format.keepsBytes, &names[0]);
        ReadNameText(file.image.get(), node + DB_NODE_SCIENTIFIC_NAME, options.codePage,
                     format.keepsBytes, &names[1]);
        format.record(uint32_t(i + 1), names[0], names[1], &text);
        const bool said = !format.keepsBytes && (!names[0].exact || !names[1].exact);
        if (said || text.size() >= OUTPUT_PIECE) {
            written = WriteUtf8(streams.out, text);
            text.clear();
        }
        // Said as it happens, so that the line stands beside the record
        // when both streams go to one terminal.
        for (int which = 0; which < 2 && said; which++) {
            if (!names[which].exact) {
                replaced = true;
                PrintError(streams.err, ReplacedNameText(file.name, uint32_t(i + 1), which == 0,
                                                         names[which], options.codePage, format));
            }
        }
    }
    if (written) {
        format.end(uint32_t(file.nodes.size()), &text);
        WriteUtf8(streams.out, text);
    }
    for (const Damage& damage : file.damage)
        PrintError(streams.err, DamageLine(file, damage));
    const std::string textHint = TextFileText(file);
    if (!textHint.empty())
        PrintError(streams.err, textHint);
    if (file.status == OUTCOME_SOUND && replaced)
        return OUTCOME_NAME_REPLACED;
    return file.status;
}
