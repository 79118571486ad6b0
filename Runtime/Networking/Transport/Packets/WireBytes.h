/*
 * Moves integers to and from byte buffers one byte at a time with shifts, so the result does not
 * depend on the host's byte order and the pointers need no alignment.
 */
#pragma once
// Fixed-order loads and stores of the transport's wire fields. Callers check the bounds first;
// these only place bytes. Any thread.
#include <cstdint>

// 0x1234 is stored as 12 34; the little-endian form stores 34 12.
inline void StoreBigEndian16(uint8_t* out, uint16_t value)
{
    out[0] = uint8_t(value >> 8);
    out[1] = uint8_t(value);
}

inline void StoreBigEndian32(uint8_t* out, uint32_t value)
{
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

inline void StoreLittleEndian16(uint8_t* out, uint16_t value)
{
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
}

inline void StoreLittleEndian32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

inline void StoreLittleEndian64(uint8_t* out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

inline uint16_t LoadBigEndian16(const uint8_t* in)
{
    return uint16_t((uint32_t(in[0]) << 8) | in[1]);
}

inline uint32_t LoadBigEndian32(const uint8_t* in)
{
    // Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more would be
    // shifted into the sign bit.
    return (uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | in[3];
}

inline uint16_t LoadLittleEndian16(const uint8_t* in)
{
    return uint16_t(in[0] | (uint32_t(in[1]) << 8));
}

inline uint32_t LoadLittleEndian32(const uint8_t* in)
{
    return in[0] | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24);
}

inline uint64_t LoadLittleEndian64(const uint8_t* in)
{
    uint64_t value = 0;
    // Runs from the last byte down, so in[0] ends up lowest.
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}
