// plantdb's shell: the command line parsed against the command table, the
// help text, one message for each way an argument can be wrong, and the
// run of the command it names.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codepage/codepage.h"
#include "commands/commands.h"
#include "console.h"
#include "plantdb.h"
#include "version.h"

// Turns a command line into one Options value, runs the command it names and returns the exit
// code. Run looks for a help or version request first; otherwise ParseArguments walks the
// arguments from left to right, handing operands and options to the Apply functions, which fill
// Options or return false with the message in *pWhy. Checks that depend on several arguments wait
// until the walk is over, because options may stand before the command. The command then runs
// through the function pointer in its table entry, and the output stream is flushed and checked
// last.
static const char USAGE_TEXT[] =
    "Usage: plantdb [OPTIONS] COMMAND [ARGUMENTS]\n"
    "Reads a plant database without changing it, or writes a new one.\n"
    "\n"
    "Commands:\n"
    "  list [FILE]            print the records in the order they were added\n"
    "  check [FILE]           tell whether FILE is new, empty, holding records or\n"
    "                         corrupt, and how many more records the program\n"
    "                         can add to it\n"
    "  salvage SOURCE TARGET  write every record of SOURCE that can be read (those\n"
    "                         list prints, or a chain behind its header, as far\n"
    "                         as its links hold) to a new database TARGET\n"
    "  import INPUT TARGET    write the records of INPUT, in the form that list\n"
    "                         writes with the same option, to a new database\n"
    "                         TARGET; INPUT - is standard input\n"
    "  compact SOURCE TARGET  write the records that salvage keeps, packed, to a\n"
    "                         new database TARGET, so that the program has room\n"
    "                         for more adds\n"
    "FILE defaults to Data.txt. FILE and SOURCE are only read. TARGET must not\n"
    "exist; it appears only once it is complete. Up to 60 records, salvage and\n"
    "import write byte for byte the file the program makes when the same\n"
    "records are typed into a new list; above that, and always for compact, the\n"
    "records lie 136 bytes apart, as many as 7351.\n"
    "\n"
    "Options:\n"
    "  --csv           CSV: a header row, fields quoted where needed, CRLF line\n"
    "                  ends\n"
    "  --json          a JSON array of objects with \"commonName\" and\n"
    "                  \"scientificName\"\n"
    "  --bom           with list --csv: start with a UTF-8 byte-order mark, for\n"
    "                  spreadsheet programs that otherwise read CSV as ANSI\n"
    "  --codepage N    the code page the names are typed in (default %u)\n"
    "                  supported: %s\n"
    "  --encoding E    with import: read INPUT as utf-8, utf-16 or ansi (the code\n"
    "                  page above); without it a byte-order mark decides, else\n"
    "                  INPUT is UTF-8 if it is valid UTF-8 and ANSI if it is not;\n"
    "                  lines of both are refused\n"
    "  --columns C,S   with import --csv: the columns of the common and the\n"
    "                  scientific names, each by header name or number from 1\n"
    "  --no-header     with import --csv: the first row is a record\n"
    "  --dry-run       with import: read and check INPUT, say what would be\n"
    "                  written, and write nothing\n"
    "  -h, --help      print this help and exit\n"
    "  --version       print plantdb's version and exit\n"
    "\n"
    "Names are written and read in UTF-8. Plain list output is one record a line:\n"
    "the common name, a tab, the scientific name; in a name, a backslash is\n"
    "written \\\\, a tab \\t, a line feed \\n, a carriage return \\r and any other\n"
    "control character \\xHH; a C1 control (U+0080-U+009F), U+FEFF, and bytes\n"
    "that the code page leaves undefined or would store otherwise, are written as\n"
    "their stored bytes, \\xHH each. \\xHH from 80 up is always a stored byte.\n"
    "\n"
    "Exit codes:\n"
    "  0   the file is sound (new, empty or holding records), or TARGET was\n"
    "      written\n"
    "  2   corrupt: the first four bytes are neither zero nor the magic\n"
    "  3   corrupt: the head node is not in use or lies outside the region\n"
    "  4   corrupt: a link leads outside the region or overlaps its node; the\n"
    "      records before it are listed\n"
    "  5   corrupt: a name has no NUL within its 64 bytes; its first 63 bytes\n"
    "      are listed\n"
    "  6   list --csv or --json: a name could not be written exactly (bytes the\n"
    "      code page leaves undefined are written U+FFFD); plain form keeps it\n"
    "  64  bad arguments\n"
    "  65  SOURCE or INPUT holds what a database cannot: more than 7351 records,\n"
    "      a line that does not parse, a name that does not convert exactly to\n"
    "      the code page, holds a NUL or is longer than 63 bytes; or SOURCE is\n"
    "      not a database (a bad magic and no chain behind it)\n"
    "  66  FILE, SOURCE or INPUT cannot be opened\n"
    "  73  TARGET exists or cannot be created\n"
    "  74  a file cannot be read or written, or the output cannot be written\n"
    "      (a pipe whose reader has gone, as after | head, included)\n"
    "When a file has several kinds of damage, the lowest code is returned.\n";

// "a, b or c" of the names that `pick` takes; `last` joins the last two.
template <typename Entry, size_t N, typename Pick>
static std::string Listing(const Entry (&entries)[N], Pick pick, const char* last)
{
    // An entry for which `pick` returns null is left out. The names are gathered before any is
    // joined, since only then is it known which one is last and takes `last` before it.
    std::vector<const char*> names;
    for (const Entry& entry : entries)
        if (const char* name = pick(entry))
            names.push_back(name);
    std::string text;
    // With names a, b, c and " or " as `last`, the steps add "a", then ", b", then " or c". A
    // single name meets the i == 0 case first and so gets no joiner.
    for (size_t i = 0; i < names.size(); i++)
        text += (i == 0 ? "" : i + 1 == names.size() ? last : ", ") + std::string(names[i]);
    return text;
}

// "--csv and --json": the options that choose a format.
static std::string FormatFlagsText()
{
    // A format without a flag gives null here and so does not appear in the text.
    return Listing(
        FORMATS, [](const ListFormat* f) { return f->flag; }, " and ");
}

static void PrintUsage(FILE* out)
{
    // The size of the text already counts its NUL; the 128 bytes more are room for the code page
    // number and the list of supported pages. If those ever outgrow it, snprintf cuts the end of
    // the help off instead of writing past the buffer.
    char text[sizeof USAGE_TEXT + 128];
    // The help text is itself the format string: a percent sign meant literally must be written
    // twice in it, and its %u and %s must keep the order of the arguments here.
    snprintf(text, sizeof text, USAGE_TEXT, DefaultNameCodePage(), SupportedCodePagesText());
    WriteUtf8(out, text);
}

static void PrintVersion(FILE* out)
{
    // The pieces are joined at compile time, so the version macro has to be a string literal.
    WriteUtf8(out, "plantdb " KESTOVA_VERSION_TEXT "\n");
}

// True for an argument that is `flag` or `shortFlag`, wherever it stands
// before "--".
static bool Asks(int argc, char** argv, const char* flag, const char* shortFlag)
{
    // This runs before any parsing, so a request for help is honoured even beside an argument that
    // is wrong. It does not know which arguments are values either: in `--codepage -h` the -h
    // still asks for help.
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--") == 0)
            return false;
        if (strcmp(argv[i], flag) == 0 || (shortFlag && strcmp(argv[i], shortFlag) == 0))
            return true;
    }
    return false;
}

// A code page is a decimal number that fits in 16 bits; whether the
// system can read it is asked afterwards.
static bool ParseCodePage(const char* text, unsigned* pCodePage)
{
    const size_t length = strlen(text);
    // strtoul alone would accept leading spaces, a sign and trailing text; the digit test refuses
    // them all. Five digits at most also keep the value under 100000, so the conversion cannot
    // overflow.
    if (length == 0 || length > 5 || strspn(text, "0123456789") != length)
        return false;
    const unsigned long value = strtoul(text, nullptr, 10);
    // Five digits still reach beyond 16 bits: 65535 passes, 70000 is refused here.
    if (value > 65535)
        return false;
    *pCodePage = unsigned(value);
    return true;
}

static bool ApplyCodePage(Options* pOptions, const char* text, std::string* pWhy)
{
    unsigned codePage = 0;
    if (!ParseCodePage(text, &codePage)) {
        *pWhy = "invalid code page '" + ArgumentText(text) + "'";
        return false;
    }
    // Tested apart from the syntax so that a well-formed number gets a message listing the pages
    // that would work.
    if (!CodePageSupported(codePage)) {
        *pWhy = "unsupported code page " + std::to_string(codePage) +
                " (supported: " + SupportedCodePagesText() + ")";
        return false;
    }
    // Given twice, the later code page simply stands, unlike --encoding and the format flags,
    // where two different choices are an error.
    pOptions->codePage = codePage;
    return true;
}

static bool ApplyEncoding(Options* pOptions, const char* text, std::string* pWhy)
{
    static const struct {
        const char* name;
        InputEncoding encoding;
    } ENCODINGS[] = {{"utf-8", ENCODING_UTF8}, {"utf-16", ENCODING_UTF16}, {"ansi", ENCODING_ANSI}};
    for (const auto& entry : ENCODINGS) {
        // The match is exact, so "UTF-8" in capitals ends up as an unknown encoding.
        if (strcmp(text, entry.name) != 0)
            continue;
        // ENCODING_AUTO, set by ParseArguments, marks that no encoding was chosen yet. Repeating
        // the same one is harmless; utf-8 followed by ansi is refused.
        if (pOptions->encoding != ENCODING_AUTO && pOptions->encoding != entry.encoding) {
            *pWhy = "--encoding given twice, with different encodings";
            return false;
        }
        pOptions->encoding = entry.encoding;
        return true;
    }
    *pWhy = "unknown encoding '" + ArgumentText(text) + "' (utf-8, utf-16 or ansi)";
    return false;
}

static bool ApplyFormat(Options* pOptions, const ListFormat* pFormat, std::string* pWhy)
{
    // The format pointer alone cannot tell whether a flag was given, because it starts at the
    // default; formatGiven does. So `--csv --csv` passes and `--csv --json` does not.
    if (pOptions->formatGiven && pOptions->format != pFormat) {
        *pWhy = FormatFlagsText() + " cannot be combined";
        return false;
    }
    pOptions->format = pFormat;
    pOptions->formatGiven = true;
    return true;
}

static bool ApplyOperand(Options* pOptions, const char* arg, std::string* pWhy)
{
    // The first operand is the command, and those after it are its own, counted against its table
    // entry.
    if (!pOptions->command) {
        for (const CommandEntry& command : COMMANDS)
            if (strcmp(arg, command.name) == 0)
                pOptions->command = &command;
        if (!pOptions->command)
            *pWhy = "unknown command '" + ArgumentText(arg) + "'";
        return pOptions->command != nullptr;
    }
    // Testing before storing keeps operandCount from passing maxOperands, so the operands array
    // needs room for the largest maxOperands in the command table.
    if (pOptions->operandCount == pOptions->command->maxOperands) {
        *pWhy = "unexpected argument '" + ArgumentText(arg) + "'";
        return false;
    }
    // Only the pointer is kept, so argv must stay valid while the command runs.
    pOptions->operands[pOptions->operandCount++] = arg;
    return true;
}

static bool ApplyColumns(Options* pOptions, const char* text, std::string* pWhy)
{
    if (!ParseColumnChoice(text, &pOptions->columns, pWhy))
        return false;
    // Set only after the text has parsed; ImportOptionProblem relies on it before it reads the
    // column numbers.
    pOptions->columnsGiven = true;
    return true;
}

// The options that take a value, as `--name VALUE` or `--name=VALUE`.
static const struct ValueOption {
    const char* name;
    // Gets the text after "=" or the next argument, and on false must leave the reason in *pWhy.
    bool (*apply)(Options* pOptions, const char* value, std::string* pWhy);
    const char* missing; // what is said where no value follows
} VALUE_OPTIONS[] = {
    {"--codepage", ApplyCodePage, "--codepage needs a code page number"},
    {"--encoding", ApplyEncoding, "--encoding needs utf-8, utf-16 or ansi"},
    {"--columns", ApplyColumns, "--columns needs COMMON,SCIENTIFIC"},
};

// Applies the value option at *pIndex, taking the argument after it where
// the value is not joined on; the last in the chain, so that it names an
// option no one knows.
static bool ApplyValueOption(Options* pOptions, int argc, char** argv, int* pIndex,
                             std::string* pWhy)
{
    const char* arg = argv[*pIndex];
    for (const ValueOption& option : VALUE_OPTIONS) {
        const size_t length = strlen(option.name);
        // Only the start is compared here; the character behind the name then decides. "=" means a
        // joined value, the end of the argument a separate one, and anything else, as in
        // `--columnsX`, that this is another option.
        if (strncmp(arg, option.name, length) != 0)
            continue;
        // In `--codepage=437` the name is 10 characters long, so the value starts at index 11. An
        // empty value, as in `--codepage=`, is passed on for the apply function to judge.
        if (arg[length] == '=')
            return option.apply(pOptions, arg + length + 1, pWhy);
        if (arg[length] != '\0')
            continue;
        if (*pIndex + 1 >= argc) {
            *pWhy = option.missing;
            return false;
        }
        // Moving the caller's index on makes the loop in ParseArguments skip the value, which
        // would otherwise be read as an operand. The value is taken even when it begins with a
        // dash.
        return option.apply(pOptions, argv[++*pIndex], pWhy);
    }
    *pWhy = "unknown option '" + ArgumentText(arg) + "'";
    return false;
}

// What the import options ask that does not go together. Empty when all
// is well.
static std::string ImportOptionProblem(const Options& options)
{
    // The command is recognised by its run function. It must not be null here, which
    // CombinationProblem ensures by testing for a missing command first.
    if (options.encoding != ENCODING_AUTO && options.command->run != RunImport)
        return "--encoding applies to import only";
    const bool csvOptions = options.columnsGiven || options.noHeader;
    // When --dry-run and a column option are both misplaced, the message names --dry-run alone.
    if ((csvOptions || options.dryRun) && options.command->run != RunImport)
        return std::string(options.dryRun ? "--dry-run applies"
                                          : "--columns and --no-header apply") +
               " to import only";
    if (csvOptions && options.format != &CSV_FORMAT)
        return "--columns and --no-header apply to import --csv only";
    // A column number of 0 counts as a column chosen by header name, so `--columns 1,2` goes with
    // --no-header and `--columns Name,2` does not.
    if (options.noHeader && options.columnsGiven &&
        (options.columns.commonNumber == 0 || options.columns.scientificNumber == 0))
        return "with --no-header there are no header names: --columns takes the columns' "
               "numbers, from 1";
    return "";
}

static bool ApplyOption(Options* pOptions, int argc, char** argv, int* pIndex, std::string* pWhy)
{
    const char* arg = argv[*pIndex];
    // A format may have no flag, and strcmp must not be given that null.
    for (const ListFormat* format : FORMATS)
        if (format->flag && strcmp(arg, format->flag) == 0)
            return ApplyFormat(pOptions, format, pWhy);
    bool* flag = strcmp(arg, "--bom") == 0         ? &pOptions->bom
                 : strcmp(arg, "--no-header") == 0 ? &pOptions->noHeader
                 : strcmp(arg, "--dry-run") == 0   ? &pOptions->dryRun
                                                   : nullptr;
    // These switches take no value and may be repeated without effect. Whatever matches none of
    // them goes on to the value options.
    if (flag) {
        *flag = true;
        return true;
    }
    return ApplyValueOption(pOptions, argc, argv, pIndex, pWhy);
}

// What no single argument shows: a missing command or operand, and options
// that do not go with the command. Empty when all is well.
static std::string CombinationProblem(const Options& options)
{
    const CommandEntry* command = options.command;
    // This has to come first, as every later test reads the command's table entry.
    if (!command)
        return "missing command: " +
               Listing(
                   COMMANDS, [](const CommandEntry& c) { return c.name; }, " or ");
    // Only too few operands can be found here; ApplyOperand has already refused one too many.
    if (options.operandCount < command->minOperands)
        return std::string(command->name) + " needs " + command->operandsText;
    if (options.formatGiven && !command->takesFormat)
        return FormatFlagsText() + " apply to " +
               Listing(
                   COMMANDS, [](const CommandEntry& c) { return c.takesFormat ? c.name : nullptr; },
                   " and ") +
               " only";
    // Both the command and the format must take the mark. Without a format flag the default format
    // is the one tested.
    if (options.bom && (!command->takesBom || !options.format->takesBom)) {
        const char* bomFormat = "";
        for (const ListFormat* format : FORMATS)
            if (format->takesBom)
                bomFormat = format->flag;
        return "--bom applies to " +
               Listing(
                   COMMANDS, [](const CommandEntry& c) { return c.takesBom ? c.name : nullptr; },
                   " and ") +
               " " + bomFormat + " only";
    }
    std::string importProblem = ImportOptionProblem(options);
    if (!importProblem.empty())
        return importProblem;
    // A database is no text to write on a terminal or down a pipe.
    if (command->maxOperands == 2 && strcmp(options.operands[1], "-") == 0)
        return "TARGET must be a file; write ./- for a file named -";
    return "";
}

// Fills *pOptions, or returns false with *pWhy saying what is wrong.
static bool ParseArguments(int argc, char** argv, Options* pOptions, std::string* pWhy)
{
    // Named, so that a new field cannot take another's value.
    *pOptions = Options();
    // Set before the loop, since the format is read later even when no flag names one, and the
    // Apply functions compare against these starting values.
    pOptions->format = FORMATS[0];
    pOptions->codePage = DefaultNameCodePage();
    pOptions->encoding = ENCODING_AUTO;
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        bool applied = true;
        // A lone "-" counts as an operand, as does an empty argument. After "--" everything does,
        // so a file named --csv can still be given.
        if (optionsEnded || arg[0] != '-' || strcmp(arg, "-") == 0)
            applied = ApplyOperand(pOptions, arg, pWhy);
        else if (strcmp(arg, "--") == 0)
            optionsEnded = true;
        else
            applied = ApplyOption(pOptions, argc, argv, &i, pWhy);
        // The first bad argument ends the walk, so *pWhy holds one message and the combination
        // checks see only arguments that were each accepted.
        if (!applied)
            return false;
    }
    *pWhy = CombinationProblem(*pOptions);
    return pOptions->command && pWhy->empty();
}

static Outcome Run(int argc, char** argv, const Streams& streams)
{
    // Help and version leave this as it is, so they end with 0 unless their output fails to get
    // out.
    Outcome outcome = OUTCOME_SOUND;
    if (Asks(argc, argv, "--help", "-h")) {
        PrintUsage(streams.out);
    } else if (Asks(argc, argv, "--version", nullptr)) {
        PrintVersion(streams.out);
    } else {
        Options options;
        std::string usage;
        if (!ParseArguments(argc, argv, &options, &usage)) {
            PrintError(streams.err, usage);
            PrintLine(streams.err, "Try 'plantdb --help' for more information.");
            // Returns without the output check, because nothing has gone to `out` on this path.
            return OUTCOME_USAGE;
        }
        outcome = options.command->run(options, streams);
    }
    // Output is buffered, so a full disk or a closed pipe may show only at this flush. A failure
    // replaces the command's own outcome: a listing that came to 4 then ends with 74, as it may be
    // incomplete.
    if (!OutputWritten(streams.out)) {
        PrintError(streams.err, "cannot write the output");
        return OUTCOME_IO_ERROR;
    }
    return outcome;
}

int RunPlantDb(int argc, char** argv, FILE* in, FILE* out, FILE* err)
{
    // The streams belong to the caller; they are used for this one run and not closed here.
    const Streams streams = {in, out, err};
    return Run(argc, argv, streams);
}
