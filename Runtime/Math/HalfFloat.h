#pragma once
// Conversion of floats to 16-bit half floats through a 256-entry table indexed by the float's
// biased exponent. The table is filled by InitHalfConversionTables, which the math start-up
// registers as a runtime initialisation of order 0: conversions are valid once the engine core
// has run its initialisations. Any thread (the table is read-only once built).
#include <cstdint>
#include <cstring>

/// Per float exponent: the half bits of the exponent and the mantissa shift, both one bit wider
/// than a half's layout, so base | (mantissa >> shift) is twice the half magnitude plus a rounding bit.
struct HalfConversionTable
{
    uint16_t base[256];
    uint8_t shift[256];
};

/// The process-wide table read by FloatToHalf.
extern HalfConversionTable g_HalfConversionTable;

/// Fills g_HalfConversionTable. Main thread, from the runtime initialisations.
void InitHalfConversionTables();

/// The half nearest to f (ties away from zero); overflow gives infinity, NaN stays a NaN,
/// magnitudes below 2^-25 give signed zero. Any thread.
inline uint16_t FloatToHalf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t h = g_HalfConversionTable.base[exponent] | (mantissa >> g_HalfConversionTable.shift[exponent]);
    if (exponent < 255 || mantissa == 0)
        return static_cast<uint16_t>(sign | ((h + 1) >> 1));
    // A NaN whose upper mantissa bits are zero would otherwise come out as infinity.
    return static_cast<uint16_t>(sign | ((((h >> 8) | 2u) << 8 | (h & 0xFFu)) >> 1));
}
