#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chain.h"
#include "console.h"
#include "database.h"
#include "plantdb.h"

enum ListFormat {
    FORMAT_TEXT,
    FORMAT_CSV,
    FORMAT_JSON,
};

struct Options {
    const char* command;  // "list" or "check"
    const char* fileName; // as typed; DB_FILE_NAME when none was
    ListFormat format;
    bool formatGiven;
    unsigned codePage;
};

// One run over one file. The walk's visitor reaches everything through it.
struct Session {
    const Options* pOptions;
    FILE* out;
    FILE* err;
    bool listing;         // list prints records; check prints only findings
    std::string fileText; // the file name as UTF-8, for messages
    uint32_t records;
    int status;
};

// The whole mapped region, as the program would see it: what the file
// holds, then zeros up to DB_MAP_SIZE.
static unsigned char dbBytes[DB_MAP_SIZE];

static const char USAGE_TEXT[] =
    "Usage: plantdb [OPTIONS] COMMAND [FILE]\n"
    "Reads a plant database without changing it. FILE defaults to Data.txt.\n"
    "\n"
    "Commands:\n"
    "  list            print the records in the order they were added\n"
    "  check           tell whether FILE is new, empty, holding records or corrupt\n"
    "\n"
    "Options:\n"
    "  --csv           list as CSV: a header row, fields quoted where needed,\n"
    "                  CRLF line ends\n"
    "  --json          list as a JSON array of objects with \"commonName\" and\n"
    "                  \"scientificName\"\n"
    "  --codepage N    the code page the names were typed in (default %u)\n"
    "                  supported: %s\n"
    "  -h, --help      print this help and exit\n"
    "\n"
    "Names are written in UTF-8. Plain list output is one record a line: the common name,\n"
    "a tab, the scientific name; in a name, a backslash is written \\\\, a tab \\t,\n"
    "a line feed \\n, a carriage return \\r and any other control character \\xHH.\n"
    "\n"
    "Exit codes:\n"
    "  0   the file is sound (new, empty or holding records)\n"
    "  2   corrupt: the first four bytes are neither zero nor the magic\n"
    "  3   corrupt: the head node is not in use or lies outside the region\n"
    "  4   corrupt: a link leads outside the region; the records before it\n"
    "      are listed\n"
    "  5   corrupt: a name has no NUL within its 64 bytes; its first 63 bytes\n"
    "      are listed\n"
    "  64  bad arguments\n"
    "  66  FILE cannot be opened\n"
    "  74  FILE cannot be read, or the output cannot be written\n"
    "When a file has several kinds of damage, the lowest code is returned.\n";

static std::string ArgumentText(const char* arg)
{
    std::string text;
    ConvertToUtf8(ArgumentCodePage(), arg, strlen(arg), &text);
    return text;
}

static void PrintLine(FILE* stream, const std::string& line)
{
    WriteUtf8(stream, line + "\n");
}

static int FailUsage(FILE* err, const std::string& message)
{
    PrintLine(err, "plantdb: " + message);
    PrintLine(err, "Try 'plantdb --help' for more information.");
    return PLANTDB_EXIT_USAGE;
}

static void PrintUsage(FILE* out)
{
    char text[sizeof USAGE_TEXT + 128];
    snprintf(text, sizeof text, USAGE_TEXT, DefaultNameCodePage(), SupportedCodePagesText());
    WriteUtf8(out, text);
}

// True for the argument that asks for help, wherever it stands before "--".
static bool WantsHelp(int argc, char** argv)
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
    if (length == 0 || length > 5 || strspn(text, "0123456789") != length)
        return false;
    const unsigned long value = strtoul(text, nullptr, 10);
    if (value > 65535)
        return false;
    *pCodePage = unsigned(value);
    return true;
}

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

static int ApplyFormat(Options* pOptions, ListFormat format, FILE* err)
{
    if (pOptions->formatGiven && pOptions->format != format)
        return FailUsage(err, "--csv and --json cannot be combined");
    pOptions->format = format;
    pOptions->formatGiven = true;
    return PLANTDB_EXIT_SOUND;
}

static int ApplyOperand(Options* pOptions, const char* arg, FILE* err)
{
    if (!pOptions->command) {
        if (strcmp(arg, "list") != 0 && strcmp(arg, "check") != 0)
            return FailUsage(err, "unknown command '" + ArgumentText(arg) + "'");
        pOptions->command = arg;
        return PLANTDB_EXIT_SOUND;
    }
    if (pOptions->fileName)
        return FailUsage(err, "unexpected argument '" + ArgumentText(arg) + "'");
    pOptions->fileName = arg;
    return PLANTDB_EXIT_SOUND;
}

static int ParseArguments(int argc, char** argv, Options* pOptions, FILE* err)
{
    const char CODEPAGE_EQUALS[] = "--codepage=";
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        int status = PLANTDB_EXIT_SOUND;
        if (optionsEnded || arg[0] != '-' || strcmp(arg, "-") == 0)
            status = ApplyOperand(pOptions, arg, err);
        else if (strcmp(arg, "--") == 0)
            optionsEnded = true;
        else if (strcmp(arg, "--csv") == 0)
            status = ApplyFormat(pOptions, FORMAT_CSV, err);
        else if (strcmp(arg, "--json") == 0)
            status = ApplyFormat(pOptions, FORMAT_JSON, err);
        else if (strcmp(arg, "--codepage") == 0 && i + 1 < argc)
            status = ApplyCodePage(pOptions, argv[++i], err);
        else if (strcmp(arg, "--codepage") == 0)
            status = FailUsage(err, "--codepage needs a code page number");
        else if (strncmp(arg, CODEPAGE_EQUALS, sizeof CODEPAGE_EQUALS - 1) == 0)
            status = ApplyCodePage(pOptions, arg + sizeof CODEPAGE_EQUALS - 1, err);
        else
            status = FailUsage(err, "unknown option '" + ArgumentText(arg) + "'");
        if (status != PLANTDB_EXIT_SOUND)
            return status;
    }
    if (!pOptions->command)
        return FailUsage(err, "missing command: list or check");
    if (pOptions->formatGiven && strcmp(pOptions->command, "list") != 0)
        return FailUsage(err, "--csv and --json apply to list only");
    return PLANTDB_EXIT_SOUND;
}

// Reads the first DB_MAP_SIZE bytes into dbBytes, zeros after them. The
// file is opened for reading only, so it is neither created nor grown.
static int ReadDatabaseFile(Session* pSession)
{
    memset(dbBytes, 0, sizeof dbBytes);
    FILE* file = fopen(pSession->pOptions->fileName, "rb");
    if (!file) {
        PrintLine(pSession->err,
                  "plantdb: cannot open " + pSession->fileText + ": " + strerror(errno));
        return PLANTDB_EXIT_NO_INPUT;
    }
    size_t total = 0;
    while (total < sizeof dbBytes) {
        const size_t got = fread(dbBytes + total, 1, sizeof dbBytes - total, file);
        if (got == 0)
            break;
        total += got;
    }
    const bool failed = ferror(file) != 0;
    const int readErrno = errno;
    fclose(file);
    if (failed) {
        PrintLine(pSession->err,
                  "plantdb: cannot read " + pSession->fileText + ": " + strerror(readErrno));
        return PLANTDB_EXIT_IO_ERROR;
    }
    return PLANTDB_EXIT_SOUND;
}

static void ReportDamage(Session* pSession, int status, const std::string& what)
{
    if (pSession->status == PLANTDB_EXIT_SOUND || status < pSession->status)
        pSession->status = status;
    if (pSession->listing)
        PrintLine(pSession->err, "plantdb: " + pSession->fileText + ": corrupt: " + what);
    else
        PrintLine(pSession->out, pSession->fileText + ": corrupt: " + what);
}

static std::string NodeText(uint32_t record, uint32_t node)
{
    const std::string offset = "at offset " + std::to_string(node);
    if (record == 0)
        return "the head node " + offset;
    return "record " + std::to_string(record) + " " + offset;
}

static void CheckNameField(Session* pSession, uint32_t field, const char* which)
{
    if (NameFieldTerminated(dbBytes, field))
        return;
    ReportDamage(pSession, PLANTDB_EXIT_NAME_UNTERMINATED,
                 std::string("the ") + which + " of record " + std::to_string(pSession->records) +
                     " at offset " + std::to_string(field) + " has no NUL within its " +
                     std::to_string(DB_NAME_SIZE) + " bytes");
}

// Plain output keeps one record a line and the tab between the names
// unambiguous, whatever bytes a damaged file holds.
static void AppendTextField(std::string* pLine, const std::string& name)
{
    for (const char c : name) {
        const unsigned char byte = (unsigned char)c;
        if (c == '\\') {
            *pLine += "\\\\";
        } else if (c == '\t') {
            *pLine += "\\t";
        } else if (c == '\n') {
            *pLine += "\\n";
        } else if (c == '\r') {
            *pLine += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            *pLine += escaped;
        } else {
            pLine->push_back(c);
        }
    }
}

static void AppendCsvField(std::string* pLine, const std::string& name)
{
    if (name.find_first_of(",\"\r\n") == std::string::npos) {
        *pLine += name;
        return;
    }
    pLine->push_back('"');
    for (const char c : name) {
        if (c == '"')
            pLine->push_back('"');
        pLine->push_back(c);
    }
    pLine->push_back('"');
}

static void AppendJsonString(std::string* pLine, const std::string& name)
{
    pLine->push_back('"');
    for (const char c : name) {
        const unsigned char byte = (unsigned char)c;
        if (c == '"' || c == '\\') {
            pLine->push_back('\\');
            pLine->push_back(c);
        } else if (c == '\b') {
            *pLine += "\\b";
        } else if (c == '\f') {
            *pLine += "\\f";
        } else if (c == '\n') {
            *pLine += "\\n";
        } else if (c == '\r') {
            *pLine += "\\r";
        } else if (c == '\t') {
            *pLine += "\\t";
        } else if (byte < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04X", byte);
            *pLine += escaped;
        } else {
            pLine->push_back(c);
        }
    }
    pLine->push_back('"');
}

static std::string ReadName(const Session* pSession, uint32_t field)
{
    char name[DB_NAME_SIZE];
    CopyNameField(name, dbBytes, field);
    std::string text;
    ConvertToUtf8(pSession->pOptions->codePage, name, strlen(name), &text);
    return text;
}

static void PrintListStart(const Session* pSession)
{
    if (pSession->pOptions->format == FORMAT_CSV)
        WriteUtf8(pSession->out, "Common Name,Scientific Name\r\n");
    else if (pSession->pOptions->format == FORMAT_JSON)
        WriteUtf8(pSession->out, "[");
}

static void PrintListEnd(const Session* pSession)
{
    if (pSession->pOptions->format == FORMAT_JSON)
        WriteUtf8(pSession->out, pSession->records > 0 ? "\n]\n" : "]\n");
}

static void PrintRecord(const Session* pSession, uint32_t node)
{
    const std::string commonName = ReadName(pSession, node + DB_NODE_COMMON_NAME);
    const std::string scientificName = ReadName(pSession, node + DB_NODE_SCIENTIFIC_NAME);
    std::string line;
    switch (pSession->pOptions->format) {
    case FORMAT_TEXT:
        AppendTextField(&line, commonName);
        line += "\t";
        AppendTextField(&line, scientificName);
        line += "\n";
        break;
    case FORMAT_CSV:
        AppendCsvField(&line, commonName);
        line += ",";
        AppendCsvField(&line, scientificName);
        line += "\r\n";
        break;
    case FORMAT_JSON:
        line = pSession->records > 1 ? ",\n  {\"commonName\": " : "\n  {\"commonName\": ";
        AppendJsonString(&line, commonName);
        line += ", \"scientificName\": ";
        AppendJsonString(&line, scientificName);
        line += "}";
        break;
    }
    WriteUtf8(pSession->out, line);
}

static void VisitRecord(const unsigned char* view, uint32_t node, void* context)
{
    (void)view;
    Session* pSession = static_cast<Session*>(context);
    pSession->records++;
    CheckNameField(pSession, node + DB_NODE_COMMON_NAME, "common name");
    CheckNameField(pSession, node + DB_NODE_SCIENTIFIC_NAME, "scientific name");
    if (pSession->listing)
        PrintRecord(pSession, node);
}

static std::string CountText(uint32_t records)
{
    return std::to_string(records) + (records == 1 ? " record" : " records");
}

static void ReportBadMagic(Session* pSession)
{
    char bytes[16];
    snprintf(bytes, sizeof bytes, "%02X %02X %02X %02X", dbBytes[0], dbBytes[1], dbBytes[2],
             dbBytes[3]);
    ReportDamage(pSession, PLANTDB_EXIT_BAD_MAGIC,
                 std::string("bad magic ") + bytes + " (neither zero nor \"tseK\")");
}

static void ReportWalkEnd(Session* pSession, WalkEnd end, uint32_t faultNode)
{
    const uint32_t head = ReadDbU32(dbBytes, DB_HEADER_FIRST_NODE);
    switch (end) {
    case WALK_EMPTY:
    case WALK_DONE:
        break;
    case WALK_HEAD_OUTSIDE:
        ReportDamage(pSession, PLANTDB_EXIT_BAD_HEAD,
                     NodeText(0, head) + " lies outside the region");
        break;
    case WALK_HEAD_NOT_IN_USE:
        ReportDamage(pSession, PLANTDB_EXIT_BAD_HEAD,
                     NodeText(0, head) + " is not in use (inUse " +
                         std::to_string(ReadDbU32(dbBytes, head + DB_NODE_IN_USE)) + ")");
        break;
    case WALK_LINK_OUTSIDE:
        ReportDamage(pSession, PLANTDB_EXIT_LINK_OUTSIDE,
                     NodeText(pSession->records, faultNode) + " links outside the region (link " +
                         std::to_string(ReadDbU32(dbBytes, faultNode + DB_NODE_LINK)) + ")");
        break;
    }
}

static void PrintCheckSummary(const Session* pSession, uint32_t magic, WalkEnd end)
{
    if (pSession->listing)
        return;
    std::string state;
    if (magic == 0)
        state = "new (never initialised)";
    else if (pSession->status == PLANTDB_EXIT_SOUND && end == WALK_EMPTY)
        state = "initialised, empty";
    else if (pSession->status == PLANTDB_EXIT_SOUND)
        state = "holding " + CountText(pSession->records);
    else if (end == WALK_DONE || end == WALK_LINK_OUTSIDE)
        state = CountText(pSession->records) + " readable";
    else
        return; // the damage line said it all: nothing is readable
    PrintLine(pSession->out, pSession->fileText + ": " + state);
}

static void ReadChain(Session* pSession)
{
    if (pSession->listing)
        PrintListStart(pSession);
    const uint32_t magic = ReadDbU32(dbBytes, DB_HEADER_MAGIC);
    WalkEnd end = WALK_EMPTY;
    if (magic == DB_MAGIC) {
        uint32_t faultNode = 0;
        end = WalkChain(dbBytes, VisitRecord, pSession, &faultNode);
        ReportWalkEnd(pSession, end, faultNode);
    } else if (magic != 0) {
        ReportBadMagic(pSession);
    }
    if (pSession->listing)
        PrintListEnd(pSession);
    PrintCheckSummary(pSession, magic, end);
}

int RunPlantDb(int argc, char** argv, FILE* out, FILE* err)
{
    if (WantsHelp(argc, argv)) {
        PrintUsage(out);
        return PLANTDB_EXIT_SOUND;
    }
    Options options = {nullptr, nullptr, FORMAT_TEXT, false, DefaultNameCodePage()};
    const int usage = ParseArguments(argc, argv, &options, err);
    if (usage != PLANTDB_EXIT_SOUND)
        return usage;
    if (!options.fileName)
        options.fileName = DB_FILE_NAME;

    Session session = {&options,
                       out,
                       err,
                       strcmp(options.command, "list") == 0,
                       ArgumentText(options.fileName),
                       0,
                       PLANTDB_EXIT_SOUND};
    const int read = ReadDatabaseFile(&session);
    if (read != PLANTDB_EXIT_SOUND)
        return read;
    ReadChain(&session);
    if (fflush(out) != 0 || ferror(out)) {
        PrintLine(err, "plantdb: cannot write the output");
        return PLANTDB_EXIT_IO_ERROR;
    }
    return session.status;
}
