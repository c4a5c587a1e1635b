// The command line: the commands and their operands, the options, the
// help text, and one message for each way an argument can be wrong.
#include <cstdlib>
#include <cstring>
#include <string>

#include "arguments.h"
#include "commands.h"
#include "codepage.h"
#include "console.h"
#include "plantdb.h"

// Parsing and checking are both driven by this table. A maximum above 2 would overrun
// `Options::operands`, which has two slots. The operand text is used only in the "needs" message,
// so it stays empty where the minimum is 0.
static const CommandEntry COMMANDS[] = {
    {"list", "", 0, 1, true, RunList},
    {"check", "", 0, 1, false, RunCheck},
    {"salvage", "SOURCE and TARGET", 2, 2, false, RunSalvage},
    {"import", "INPUT and TARGET", 2, 2, true, RunImport},
};

// This is a printf format for PrintUsage, which supplies exactly two values in order: the default
// code page for `%u` and the supported list for `%s`. A literal percent sign added to the text
// must be written `%%`.
static const char USAGE_TEXT[] =
    "Usage: plantdb [OPTIONS] COMMAND [ARGUMENTS]\n"
    "Reads a plant database without changing it, or writes a new one.\n"
    "\n"
    "Commands:\n"
    "  list [FILE]            print the records in the order they were added\n"
    "  check [FILE]           tell whether FILE is new, empty, holding records or\n"
    "                         corrupt\n"
    "  salvage SOURCE TARGET  write the records that list prints for SOURCE to a\n"
    "                         new database TARGET\n"
    "  import INPUT TARGET    write the records of INPUT, in the form that list\n"
    "                         writes with the same option, to a new database\n"
    "                         TARGET; INPUT - is standard input\n"
    "FILE defaults to Data.txt. FILE and SOURCE are only read. TARGET must not\n"
    "exist; it appears only once it is complete, byte for byte the file the\n"
    "program makes when the same records are typed into a new list.\n"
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
    "  -h, --help      print this help and exit\n"
    "\n"
    "Names are written and read in UTF-8. Plain list output is one record a line:\n"
    "the common name, a tab, the scientific name; in a name, a backslash is\n"
    "written \\\\, a tab \\t, a line feed \\n, a carriage return \\r and any other\n"
    "control character, C1 controls (U+0080-U+009F) included, \\xHH.\n"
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
    "  64  bad arguments\n"
    "  65  SOURCE or INPUT holds what a database cannot: more than 60 records,\n"
    "      a line that does not parse, a name that does not convert exactly to\n"
    "      the code page, holds a NUL or is longer than 63 bytes\n"
    "  66  FILE, SOURCE or INPUT cannot be opened\n"
    "  73  TARGET exists or cannot be created\n"
    "  74  a file cannot be read or written, or the output cannot be written\n"
    "      (a pipe whose reader has gone, as after | head, included)\n"
    "When a file has several kinds of damage, the lowest code is returned.\n";

// Returns the usage exit code so that a caller can report and fail in one statement.
// ParseArguments stops at the first such status, so a command line gets one message even when
// several arguments are wrong.
static int FailUsage(FILE* err, const std::string& message)
{
    PrintError(err, message);
    PrintLine(err, "Try 'plantdb --help' for more information.");
    return PLANTDB_EXIT_USAGE;
}

void PrintUsage(FILE* out)
{
    // The 128 spare bytes are for the code page number and the supported list, which take the
    // place of `%u` and `%s`. snprintf cuts a longer result short instead of overrunning, so a
    // much longer list needs more room here.
    char text[sizeof USAGE_TEXT + 128];
    snprintf(text, sizeof text, USAGE_TEXT, DefaultNameCodePage(), SupportedCodePagesText());
    WriteUtf8(out, text);
}

// Looks at the raw arguments without parsing them, so a help request is found even beside
// arguments that ParseArguments would refuse. In `--codepage -h` the `-h` counts as help, not as
// the option's value.
bool WantsHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--") == 0)
            return false;
        if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0)
            return true;
    }
    return false;
}

// A code page is a decimal number that fits in 16 bits; whether the
// system can read it is asked afterwards.
static bool ParseCodePage(const char* text, unsigned* pCodePage)
{
    const size_t length = strlen(text);
    // strtoul alone would accept leading spaces, a sign or trailing letters, so only digits get
    // through. Five digits at most keep the value within 99999, which cannot overflow: "70000"
    // passes here and fails the 65535 test, while "00437" is read as 437.
    if (length == 0 || length > 5 || strspn(text, "0123456789") != length)
        return false;
    const unsigned long value = strtoul(text, nullptr, 10);
    if (value > 65535)
        return false;
    *pCodePage = unsigned(value);
    return true;
}

// Serves both spellings of the option. The stored code page changes only after both checks pass,
// and when the option is repeated the last value wins.
static int ApplyCodePage(Options* pOptions, const char* text, FILE* err)
{
    unsigned codePage = 0;
    if (!ParseCodePage(text, &codePage))
        return FailUsage(err, "invalid code page '" + ArgumentText(text) + "'");
    if (!CodePageSupported(codePage))
        return FailUsage(err, "unsupported code page " + std::to_string(codePage) +
                                  " (supported: " + SupportedCodePagesText() + ")");
    pOptions->codePage = codePage;
    return PLANTDB_EXIT_SOUND;
}

static int ApplyFormat(Options* pOptions, const ListFormat* pFormat, FILE* err)
{
    // Formats are compared by address. Repeating `--csv` is accepted, but `--csv --json` is
    // refused in either order. `formatGiven` separates a chosen format from the PLAIN_FORMAT
    // default, which any option may replace.
    if (pOptions->formatGiven && pOptions->format != pFormat)
        return FailUsage(err, "--csv and --json cannot be combined");
    pOptions->format = pFormat;
    pOptions->formatGiven = true;
    return PLANTDB_EXIT_SOUND;
}

static int ApplyOperand(Options* pOptions, const char* arg, FILE* err)
{
    // The first operand names the command, and later ones are its files, so the command's limits
    // are known before any file is stored.
    if (!pOptions->command) {
        for (const CommandEntry& command : COMMANDS)
            if (strcmp(arg, command.name) == 0)
                pOptions->command = &command;
        if (!pOptions->command)
            return FailUsage(err, "unknown command '" + ArgumentText(arg) + "'");
        return PLANTDB_EXIT_SOUND;
    }
    // This test also guards the array write below. In `list a b`, "a" brings the count to 1, the
    // maximum for list, and "b" is then refused.
    if (pOptions->operandCount == pOptions->command->maxOperands)
        return FailUsage(err, "unexpected argument '" + ArgumentText(arg) + "'");
    pOptions->operands[pOptions->operandCount++] = arg;
    return PLANTDB_EXIT_SOUND;
}

static int ApplyArgument(Options* pOptions, int argc, char** argv, int* pIndex, FILE* err)
{
    const char CODEPAGE_EQUALS[] = "--codepage=";
    const char* arg = argv[*pIndex];
    if (strcmp(arg, "--csv") == 0)
        return ApplyFormat(pOptions, &CSV_FORMAT, err);
    if (strcmp(arg, "--json") == 0)
        return ApplyFormat(pOptions, &JSON_FORMAT, err);
    if (strcmp(arg, "--bom") == 0) {
        pOptions->bom = true;
        return PLANTDB_EXIT_SOUND;
    }
    // The next argument is taken as the value whatever it looks like, so `--codepage --csv`
    // reports an invalid code page '--csv'. Advancing the caller's index keeps the value from
    // being parsed again.
    if (strcmp(arg, "--codepage") == 0 && *pIndex + 1 < argc)
        return ApplyCodePage(pOptions, argv[++*pIndex], err);
    if (strcmp(arg, "--codepage") == 0)
        return FailUsage(err, "--codepage needs a code page number");
    // sizeof counts the closing NUL, hence the minus one: the prefix is 11 characters, and
    // `--codepage=437` leaves "437". With nothing after the equals sign, ParseCodePage refuses the
    // empty text.
    if (strncmp(arg, CODEPAGE_EQUALS, sizeof CODEPAGE_EQUALS - 1) == 0)
        return ApplyCodePage(pOptions, arg + sizeof CODEPAGE_EQUALS - 1, err);
    return FailUsage(err, "unknown option '" + ArgumentText(arg) + "'");
}

// What no single argument shows: a missing command or operand, and options
// that do not go with the command.
static int CheckCombination(const Options& options, FILE* err)
{
    // These checks wait for the end of the command line because options may come before the
    // command, as in `--csv list`.
    const CommandEntry* command = options.command;
    if (!command)
        return FailUsage(err, "missing command: list, check, salvage or import");
    if (options.operandCount < command->minOperands)
        return FailUsage(err, std::string(command->name) + " needs " + command->operandsText);
    if (options.formatGiven && !command->takesFormat)
        return FailUsage(err, "--csv and --json apply to list and import only");
    // The command is recognised by its function, not its name. `--bom` without `--csv` fails here
    // too, as the format is then still plain.
    if (options.bom && (command->run != RunList || options.format != &CSV_FORMAT))
        return FailUsage(err, "--bom applies to list --csv only");
    // A database is no text to write on a terminal or down a pipe.
    if (command->maxOperands == 2 && strcmp(options.operands[1], "-") == 0)
        return FailUsage(err, "TARGET must be a file; write ./- for a file named -");
    return PLANTDB_EXIT_SOUND;
}

int ParseArguments(int argc, char** argv, Options* pOptions, FILE* err)
{
    *pOptions = {nullptr, &PLAIN_FORMAT, false, false, DefaultNameCodePage(), {}, 0};
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        int status = PLANTDB_EXIT_SOUND;
        // A lone "-" is an operand, which lets import name standard input. After "--" everything
        // is an operand, so a file called `--csv` can be given. An empty argument also counts as
        // an operand.
        if (optionsEnded || arg[0] != '-' || strcmp(arg, "-") == 0)
            status = ApplyOperand(pOptions, arg, err);
        else if (strcmp(arg, "--") == 0)
            optionsEnded = true;
        else
            status = ApplyArgument(pOptions, argc, argv, &i, err);
        if (status != PLANTDB_EXIT_SOUND)
            return status;
    }
    return CheckCombination(*pOptions, err);
}
