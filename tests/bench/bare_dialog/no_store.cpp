// What the floor has where the program has its store. The floor is the
// program's own dialog, list, layout and entry point, compiled from the
// program's sources, over these few functions: so the program's time to
// its dialog beyond the floor's is what opening, checking and walking
// Data.txt costs, and nothing else.
//
//   bare_dialog.exe [ROWS]
//
// With ROWS, the open hands the dialog that many records, as a load of a
// file would: the dialog puts each at row 0 with the list's redraw off, as
// it does for a file. The texts are those of the benchmark's files
// ("Common plant K", "Plantae scientifica K" for K from 1), so that the
// list is given texts of the same lengths.
#include <windows.h>

#include "session.h"

// More records than a 1,000,000-byte file could hold; it keeps the
// number's digits within a name field.
static const unsigned MAX_ROWS = 1000000;

// The row count from the command line, 0 where there is none. With no C
// runtime start-up the line is read here: the program's name, quoted or
// not, then the number.
static unsigned RowsFromCommandLine()
{
    const char* p = GetCommandLineA();
    if (*p == '"') {
        for (++p; *p && *p != '"'; ++p) {
        }
        if (*p)
            ++p;
    } else {
        for (; *p && *p != ' ' && *p != '\t'; ++p) {
        }
    }
    for (; *p == ' ' || *p == '\t'; ++p) {
    }
    unsigned rows = 0;
    for (; *p >= '0' && *p <= '9' && rows < MAX_ROWS; ++p)
        rows = rows * 10 + unsigned(*p - '0');
    return rows < MAX_ROWS ? rows : MAX_ROWS;
}

// `prefix` and the decimal `number`, written by hand: a formatting call
// per record would weigh on the floor's load, where the store only copies
// bytes.
static void FormatName(char* text, const char* prefix, unsigned number)
{
    char* out = text;
    while (*prefix)
        *out++ = *prefix++;
    char digits[10];
    int count = 0;
    do {
        digits[count++] = char('0' + number % 10);
        number /= 10;
    } while (number != 0);
    while (count > 0)
        *out++ = digits[--count];
    *out = '\0';
}

// Never read: a view that is there, so that the floor's dialog does all
// that the program's does after an open that holds its file.
static unsigned char floorView[1];
unsigned char* pDbView = floorView;

DbStatus OpenDatabase(RecordSink sink, void* context)
{
    const unsigned rows = RowsFromCommandLine();
    char commonName[DB_NAME_SIZE];
    char scientificName[DB_NAME_SIZE];
    for (unsigned k = 1; k <= rows; ++k) {
        FormatName(commonName, "Common plant ", k);
        FormatName(scientificName, "Plantae scientifica ", k);
        sink(commonName, scientificName, context);
    }
    return DB_OK;
}

DbStatus ResetCorruptHeader()
{
    return DB_OK;
}

// The benchmark only starts and closes the floor; an add is taken and
// dropped.
DbStatus AppendRecord(const char* commonName, const char* scientificName)
{
    (void)commonName;
    (void)scientificName;
    return DB_OK;
}

// Nothing is ever stored, so there is nothing to read again.
DbStatus ReloadRecords(RecordSink sink, void* context)
{
    (void)sink;
    (void)context;
    return DB_OK;
}

const char* ForeignCopyName()
{
    return "";
}

void CloseDatabase() {}
