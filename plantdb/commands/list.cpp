// plantdb list: the records the program would load, in the order they
// were added, in one of the three formats; damage is reported on stderr.
#include "commands.h"
#include "console.h"
#include "database_file.h"
#include "names.h"

Outcome RunList(const Options& options, const Streams& streams)
{
    const char* path = options.operandCount > 0 ? options.operands[0] : DB_FILE_NAME;
    DatabaseFile file;
    Failure failure;
    if (!ReadDatabaseFile(path, &file, &failure))
        return Report(streams.err, failure);

    // Once the output fails, nothing more is written to it; the check at
    // the end says so.
    const ListFormat& format = *options.format;
    std::string text;
    format.start(options.bom, &text);
    bool written = WriteUtf8(streams.out, text);
    for (size_t i = 0; i < file.nodes.size() && written; i++) {
        const uint32_t node = file.nodes[i];
        text.clear();
        format.record(uint32_t(i + 1),
                      NameText(file.image.data(), node + DB_NODE_COMMON_NAME, options.codePage),
                      NameText(file.image.data(), node + DB_NODE_SCIENTIFIC_NAME, options.codePage),
                      &text);
        written = WriteUtf8(streams.out, text);
    }
    if (written) {
        text.clear();
        format.end(uint32_t(file.nodes.size()), &text);
        WriteUtf8(streams.out, text);
    }
    const std::string fileText = ArgumentText(path);
    for (const Damage& damage : file.damage)
        PrintError(streams.err, DamageLine(fileText, damage));
    return file.status;
}
