// Float to half against the processor's F16C conversion: they agree everywhere except on exact
// ties between two halves, which this conversion rounds away from zero (F16C to even).
#include <immintrin.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Rendering/Textures/PixelConverters.h"

namespace
{
// The attribute enables F16C for this function alone, so the rest of the file runs on any x86
// processor. Call it only after the processor check in the test.
__attribute__((target("f16c"))) uint16_t F16C(float value)
{
    return uint16_t(_cvtss_sh(value, _MM_FROUND_TO_NEAREST_INT));
}

float FromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint32_t ToBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// All exponent bits set with a nonzero mantissa: 0x7C00 is infinity, 0x7E00 is a NaN.
bool IsHalfNaN(uint16_t h)
{
    return (h & 0x7C00) == 0x7C00 && (h & 0x03FF) != 0;
}


struct Tally
{
    uint64_t checked = 0;
    uint64_t ties = 0;
    uint64_t mismatches = 0;
    uint32_t firstMismatch = 0;
};

// Sorts one float into agreement, allowed tie or mismatch, and keeps the bits of the first
// mismatch for the failure message.
void Check(uint32_t bits, Tally& tally)
{
    const float f = FromBits(bits);
    const uint16_t ours = FloatToHalf(f);
    const uint16_t theirs = F16C(f);
    ++tally.checked;
    if (std::isnan(f))
    {
        // NaN payloads may differ between the two conversions, so only being a NaN is required.
        if (!IsHalfNaN(ours) && tally.mismatches++ == 0)
            tally.firstMismatch = bits;
        return;
    }
    if (ours == theirs)
        return;
    // A tie: ours is the neighbour of larger magnitude.
    const float theirMagnitude = HalfToFloat(uint16_t(theirs & 0x7FFF));
    const float ourMagnitude = HalfToFloat(uint16_t(ours & 0x7FFF));
    // For 1 + 2^-11, halfway between 0x3C00 and 0x3C01, F16C picks the even 0x3C00 and ours
    // 0x3C01; twice the distance 2^-11 equals the gap 2^-10. Ties where even is also the larger
    // neighbour already agreed above.
    const bool tie = (std::fabs(f) - theirMagnitude) * 2 == ourMagnitude - theirMagnitude;
    if (tie && (ours & 0x7FFF) == (theirs & 0x7FFF) + 1 && (ours & 0x8000) == (theirs & 0x8000))
    {
        ++tally.ties;
        return;
    }
    if (tally.mismatches++ == 0)
        tally.firstMismatch = bits;
}

TEST(HalfConversion, AgreesWithF16CExceptOnTiesWhichRoundAwayFromZero)
{
    if (!__builtin_cpu_supports("f16c"))
        GTEST_FAIL() << "the processor has no F16C instructions to compare with";
    InitHalfConversionTables();
    Tally tally;
    std::mt19937 random(1234);
    for (uint32_t i = 0; i < (1u << 24); ++i)
        Check(uint32_t(random()), tally);
    // Every float within two units of each midpoint between neighbouring finite halves, both signs.
    for (uint32_t h = 0; h < 0x7C00; ++h)
    {
        const float midpoint = (HalfToFloat(uint16_t(h)) + HalfToFloat(uint16_t(h + 1))) * 0.5f;
        for (int32_t delta = -2; delta <= 2; ++delta)
        {
            // A negative delta wraps as unsigned, so the addition steps the bit pattern down.
            const uint32_t bits = ToBits(midpoint) + uint32_t(delta);
            Check(bits, tally);
            Check(bits | 0x80000000u, tally);
        }
    }
    std::printf("checked %llu floats, %llu exact ties rounded away from zero\n", (unsigned long long)tally.checked,
        (unsigned long long)tally.ties);
    EXPECT_EQ(0u, tally.mismatches) << "first mismatch: 0x" << std::hex << tally.firstMismatch;
    // Shows that the tie branch was really exercised.
    EXPECT_GT(tally.ties, 0u);
}
} // namespace
