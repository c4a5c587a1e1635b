// Reading an input as the UTF-8 text that import's parsers take, byte by
// byte, whatever encoding the file came in, without holding more of it in
// memory than two buffers: an input may be as long as a user cares to pipe
// in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum InputEncoding {
    ENCODING_AUTO,  // a byte-order mark decides; else UTF-8 where it is valid, else ANSI
    ENCODING_UTF8,  // --encoding utf-8
    ENCODING_UTF16, // --encoding utf-16: little-endian unless a mark says otherwise
    ENCODING_ANSI,  // --encoding ansi: the code page names are typed in
};

// What the decoder found that ends the input early.
enum InputStop {
    STOP_NONE,
    STOP_REFUSED, // `refusal` says where and why
    STOP_MIXED,   // UTF-8 in some lines and not in others; `refusal` says where
};

// Reads up to `size` bytes of `stream` into `buffer`: 0 at the end, or on a
// failure with *pError set to its errno.
typedef size_t (*InputRead)(FILE* stream, unsigned char* buffer, size_t size, int* pError);

// Where a record, field or name grows past what any record could need, the
// reader refuses at once instead of holding it: a name stores at most 63
// bytes, which is at most 189 bytes of UTF-8 in any code page, and a
// record has two names.
constexpr size_t NAME_TEXT_LIMIT = 256;
constexpr uint64_t RECORD_TEXT_LIMIT = 65536; // a row, object or line with all it holds
constexpr size_t FIELD_COUNT_LIMIT = 256;

struct InputReader {
    FILE* stream;
    InputRead read; // null: fread
    InputEncoding asked;
    unsigned codePage; // of ENCODING_ANSI, and of AUTO where UTF-8 fails
    // The bytes as they come.
    unsigned char raw[16384];
    size_t rawPosition;
    size_t rawEnd;
    bool rawEnded;
    // The same decoded to UTF-8, for the parsers.
    unsigned char buffer[16384 * 3];
    size_t position; // next byte in buffer
    size_t end;      // bytes held in buffer
    uint64_t line;   // line of the next byte, from 1
    uint64_t taken;  // bytes taken so far, for the limits
    bool ended;      // the decoded text has given its last byte
    bool failed;     // a read failed: the input ends there
    int error;       // errno of that read
    // The decoder's own state.
    bool started;          // the byte-order mark has been looked at
    InputEncoding reading; // UTF8, UTF16 or ANSI, once started
    bool bigEndian;        // of UTF16
    bool looksUtf16;       // the first two bytes are a letter and a NUL
    bool marked;           // a byte-order mark, not an option, chose `reading`
    uint64_t decodedLine;  // line of the next byte decoded
    int singleByte;        // 1: the code page has no characters of two bytes; -1: not yet asked
    uint64_t utf8Line;     // first line holding UTF-8 beyond ASCII, or 0
    uint64_t ansiLine;     // where AUTO found that the input is not UTF-8, or 0
    InputStop stop;
    std::string refusal; // of a stop, as LineText writes it
};

void StartInput(InputReader* pIn, FILE* stream, InputEncoding asked, unsigned codePage);

// Reads through `read` instead of fread: a console gives text, not bytes.
void ReadInputThrough(InputReader* pIn, InputRead read);

// The byte `ahead` places after the next one (0: the next), or -1 where
// the input ends first. `ahead` is at most 3.
int PeekInputAt(InputReader* pIn, size_t ahead);

inline int PeekInput(InputReader* pIn)
{
    return pIn->position < pIn->end ? pIn->buffer[pIn->position] : PeekInputAt(pIn, 0);
}

// Takes the next byte, or returns -1 at the end.
inline int TakeInput(InputReader* pIn)
{
    const int c = PeekInput(pIn);
    if (c < 0)
        return -1;
    pIn->position++;
    pIn->taken++;
    pIn->line += c == '\n';
    return c;
}

// The decoded bytes from the next one on that the buffer holds, for a
// parser that takes a run of plain characters at once: at least one,
// unless the input has ended. None of them is taken.
inline size_t PeekRun(InputReader* pIn, const unsigned char** ppRun)
{
    if (PeekInput(pIn) < 0)
        return 0;
    *ppRun = pIn->buffer + pIn->position;
    return pIn->end - pIn->position;
}

// Takes the first `length` bytes of the run PeekRun gave; `lines` says
// whether they may hold a line feed.
inline void TakeRun(InputReader* pIn, size_t length, bool lines = true)
{
    for (size_t i = 0; lines && i < length; i++)
        pIn->line += pIn->buffer[pIn->position + i] == '\n';
    pIn->position += length;
    pIn->taken += length;
}

// "line N: WHAT", the form of every message about an input.
std::string LineText(uint64_t line, const std::string& what);

// Lines where something was met, for a message: how many, and the first
// few by number.
struct LineList {
    uint64_t count = 0;
    uint64_t first[5] = {};
};

void AddLine(LineList* pList, uint64_t line);

// "line 3", "lines 3 and 4", "lines 3, 4, 5, 6, 7 and 2 more".
std::string LineListText(const LineList& list);
