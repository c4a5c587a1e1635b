// The buffered byte reader under import's parsers, counting lines for
// their messages.
#include <cerrno>
#include <cstring>

#include "input.h"

void StartInput(InputReader* pIn, FILE* stream)
{
    pIn->stream = stream;
    pIn->position = 0;
    pIn->end = 0;
    pIn->line = 1;
    pIn->ended = false;
    pIn->failed = false;
    pIn->error = 0;
}

// Reads until the buffer holds more than `ahead` bytes or the input ends.
static void Fill(InputReader* pIn, size_t ahead)
{
    if (pIn->position > 0) {
        memmove(pIn->buffer, pIn->buffer + pIn->position, pIn->end - pIn->position);
        pIn->end -= pIn->position;
        pIn->position = 0;
    }
    while (!pIn->ended && pIn->end <= ahead) {
        const size_t got =
            fread(pIn->buffer + pIn->end, 1, sizeof pIn->buffer - pIn->end, pIn->stream);
        pIn->end += got;
        if (got == 0) {
            pIn->ended = true;
            if (ferror(pIn->stream)) {
                pIn->failed = true;
                pIn->error = errno;
            }
        }
    }
}

int PeekInputAt(InputReader* pIn, size_t ahead)
{
    if (pIn->position + ahead >= pIn->end)
        Fill(pIn, ahead);
    return pIn->position + ahead < pIn->end ? pIn->buffer[pIn->position + ahead] : -1;
}

int TakeInput(InputReader* pIn)
{
    const int c = PeekInput(pIn);
    if (c < 0)
        return -1;
    pIn->position++;
    if (c == '\n')
        pIn->line++;
    return c;
}

void SkipByteOrderMark(InputReader* pIn)
{
    if (PeekInputAt(pIn, 0) == 0xEF && PeekInputAt(pIn, 1) == 0xBB && PeekInputAt(pIn, 2) == 0xBF)
        pIn->position += 3;
}

std::string LineText(uint64_t line, const std::string& what)
{
    return "line " + std::to_string(line) + ": " + what;
}
