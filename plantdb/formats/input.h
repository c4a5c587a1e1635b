// Reading an input byte by byte, as import's parsers need it, without
// holding more of it in memory than one buffer: an input may be as long as
// a user cares to pipe in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct InputReader {
    FILE* stream;
    unsigned char buffer[16384];
    size_t position; // next byte in buffer
    size_t end;      // bytes held in buffer
    uint64_t line;   // line of the next byte, from 1
    bool ended;      // the stream has given its last byte
    bool failed;     // a read failed: the input ends there
    int error;       // errno of that read
};

void StartInput(InputReader* pIn, FILE* stream);

// The byte `ahead` places after the next one (0: the next), or -1 where
// the input ends first. `ahead` is less than the buffer's size.
int PeekInputAt(InputReader* pIn, size_t ahead);

inline int PeekInput(InputReader* pIn)
{
    return pIn->position < pIn->end ? pIn->buffer[pIn->position] : PeekInputAt(pIn, 0);
}

// Takes the next byte, or returns -1 at the end.
int TakeInput(InputReader* pIn);

// Takes a UTF-8 byte-order mark at the start, where there is one.
void SkipByteOrderMark(InputReader* pIn);

// "line N: WHAT", the form of every message about an input.
std::string LineText(uint64_t line, const std::string& what);
