// Fixed-width little-endian access to a database's bytes at any offset:
// every integer of the file is an unaligned 32-bit value.
#pragma once

#include <cstdint>
#include <cstring>

// These run once or more for every node a walk passes, so they live here,
// where every caller can inline them. The caller has checked that the four
// bytes lie inside the view.
inline uint32_t ReadDbU32(const unsigned char* view, uint32_t offset)
{
    unsigned char bytes[4];
    memcpy(bytes, view + offset, sizeof bytes);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

inline void WriteDbU32(unsigned char* view, uint32_t offset, uint32_t value)
{
    const unsigned char bytes[4] = {
        (unsigned char)(value & 0xFF),
        (unsigned char)(value >> 8 & 0xFF),
        (unsigned char)(value >> 16 & 0xFF),
        (unsigned char)(value >> 24 & 0xFF),
    };
    memcpy(view + offset, bytes, sizeof bytes);
}
