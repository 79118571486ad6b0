#pragma once
// Conversion between floats and 16-bit half floats, the one every subsystem uses. Float to half
// goes through a 256-entry table indexed by the float's biased exponent; runs of floats go eight at
// a time through the processor's F16C instructions where it has them (with AVX2), with the same results. The
// table and the choice of the run conversion are made by InitHalfConversionTables, which the math
// start-up registers as a runtime initialisation of order 0: conversions are valid once the engine
// core has run its initialisations. Any thread (both are read-only once made).
#include <cstddef>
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

/// Fills g_HalfConversionTable and picks the run conversion for this processor. Main thread, from
/// the runtime initialisations.
void InitHalfConversionTables();

/// FloatToHalf of `count` floats side by side into `count` halves side by side, bit for bit; neither
/// needs more than byte alignment. Any thread.
void FloatsToHalves(const void* source, void* dest, size_t count);
/// The same one float at a time, whatever the processor has (what FloatsToHalves falls back to).
void FloatsToHalvesScalar(const void* source, void* dest, size_t count);
/// Whether FloatsToHalves runs on F16C (and AVX2) on this processor.
bool FloatsToHalvesUseF16C();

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

/// The float equal to a half (every half is exact as a float; NaN payloads are kept). Any thread.
inline float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    const uint32_t mantissa = half & 0x3FFu;
    uint32_t bits;
    if (exponent == 0)
    {
        const float magnitude = float(mantissa) * (1.0f / 16777216.0f); // m x 2^-24, exact
        std::memcpy(&bits, &magnitude, 4);
        bits |= sign;
    }
    else if (exponent == 31)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
