#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Math/HalfFloat.h"

namespace
{
float FloatFromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
} // namespace

TEST(HalfFloat, TheTableHoldsTheBaseAndShiftOfEachExponentRange)
{
    InitHalfConversionTables();
    struct Row
    {
        int e;
        uint16_t base;
        uint8_t shift;
    };
    const Row rows[] = {
        {-127, 0, 24},
        {-26, 0, 24},
        {-25, 0x001, 23},
        {-24, 0x002, 22},
        {-15, 0x400, 13},
        {-14, 1 << 11, 12},
        {0, 15 << 11, 12},
        {15, 30 << 11, 12},
        {16, 0xF800, 24},
        {127, 0xF800, 24},
        {128, 0xF800, 12},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.e);
        EXPECT_EQ(g_HalfConversionTable.base[row.e + 127], row.base);
        EXPECT_EQ(g_HalfConversionTable.shift[row.e + 127], row.shift);
    }
}

TEST(HalfFloat, FloatsRoundToTheNearestHalfWithTiesAwayFromZero)
{
    struct Row
    {
        float value;
        uint16_t expected;
    };
    const Row rows[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {0.5f, 0x3800},
        {65504.0f, 0x7BFF},                          // largest finite half
        {65519.0f, 0x7BFF},                          // below the halfway point to infinity
        {65520.0f, 0x7C00},                          // halfway rounds away: infinity
        {-65520.0f, 0xFC00},
        {1.0e10f, 0x7C00},                           // far beyond the range
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {1.0f + 1.0f / 2048.0f, 0x3C01},             // halfway between 1 and the next half: up
        {1.0f + 1.0f / 4096.0f, 0x3C00},             // below halfway: down
        {std::ldexp(1.0f, -14), 0x0400},             // smallest normal half
        {std::ldexp(1.0f, -15), 0x0200},             // denormal
        {std::ldexp(1.0f, -24), 0x0001},             // smallest denormal
        {std::ldexp(1.0f, -25), 0x0001},             // half of it rounds up
        {std::ldexp(1.0f, -25) * 0.99f, 0x0000},     // below 2^-25: zero
        {-std::ldexp(1.0f, -26), 0x8000},            // signed zero
        {std::numeric_limits<float>::denorm_min(), 0x0000},
        {std::ldexp(1.0f, -14) - std::ldexp(1.0f, -25), 0x0400},  // denormal range rounds up into the normals
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.value);
        EXPECT_EQ(FloatToHalf(row.value), row.expected);
    }
}

TEST(HalfFloat, NaNsStayNaNsWithTheirSign)
{
    struct Row
    {
        uint32_t bits;
        uint16_t sign;
    };
    const Row rows[] = {
        {0x7FC00000u, 0x0000},  // quiet NaN
        {0xFFC00000u, 0x8000},  // negative quiet NaN
        {0x7F800001u, 0x0000},  // signalling NaN whose set bits all fall below the half's mantissa
        {0x7FFFFFFFu, 0x0000},
        {0xFF800001u, 0x8000},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.bits);
        const uint16_t half = FloatToHalf(FloatFromBits(row.bits));
        EXPECT_EQ(half & 0x8000, row.sign);
        EXPECT_EQ(half & 0x7C00, 0x7C00);
        EXPECT_NE(half & 0x03FF, 0);
    }
}

TEST(HalfFloat, EveryHalfConvertsBackToItself)
{
    // Each finite half value is exactly representable as a float; the conversion must find it.
    for (uint32_t half = 0; half < 0x10000; ++half)
    {
        const uint32_t exponent = (half >> 10) & 0x1F;
        const uint32_t mantissa = half & 0x3FF;
        if (exponent == 0x1F)
            continue;
        float magnitude = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                                        : std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
        const float value = (half & 0x8000) ? -magnitude : magnitude;
        ASSERT_EQ(FloatToHalf(value), half) << std::hex << half;
    }
}

TEST(HalfFloat, EveryHalfWidensToTheFloatItStandsFor)
{
    InitHalfConversionTables();
    for (uint32_t half = 0; half < 0x10000; ++half)
    {
        const float value = HalfToFloat(uint16_t(half));
        if ((half & 0x7C00) == 0x7C00 && (half & 0x3FF) != 0)
        {
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            ASSERT_EQ(bits, (uint32_t(half & 0x8000) << 16) | 0x7F800000u | ((half & 0x3FFu) << 13)) << std::hex << half;
            continue;
        }
        ASSERT_EQ(FloatToHalf(value), half) << std::hex << half;
        ASSERT_EQ(std::signbit(value), (half & 0x8000) != 0) << std::hex << half;
    }
}

// The run conversion (F16C where the processor has it) against the one-float conversion, bit for
// bit: the edges, every tie between neighbouring halves and the floats either side of it, and a
// sweep across all float patterns; runs of every length and groups that mix the edges with
// ordinary values, so that both the eight-wide path and its fall-back meet each kind.
TEST(HalfFloat, RunsConvertBitForBitAsSingleFloatsDo)
{
    InitHalfConversionTables();
    EXPECT_EQ(FloatsToHalvesUseF16C(), __builtin_cpu_supports("f16c") && __builtin_cpu_supports("avx2"));
    std::vector<uint32_t> patterns = {
        0x00000000u, 0x80000000u,                            // zeros
        0x00000001u, 0x807FFFFFu, 0x00400000u,               // float denormals
        0x33000000u, 0x33000001u, 0x32FFFFFFu, 0xB3000000u,  // 2^-25: the tie to the smallest half denormal
        0x387FFFFFu, 0x38800000u, 0x387FE000u, 0x387FF000u,  // either side of the smallest normal half
        0x477FE000u, 0x477FEFFFu, 0x477FF000u, 0x477FF001u,  // the largest half, the tie to infinity
        0xC77FF000u, 0x47800000u, 0x7F7FFFFFu, 0xFF7FFFFFu,  // overflow
        0x7F800000u, 0xFF800000u,                            // infinities
        0x7F800001u, 0x7FC00000u, 0xFFFFFFFFu, 0x7FBFFFFFu,  // NaNs, signalling and quiet
        0x3F801000u, 0x3F803000u, 0xBF801000u, 0x3F800FFFu,  // ties at 1, odd and even
    };
    for (uint32_t half = 0; half < 0x7C00; ++half)
    {
        // The float halfway to the next half up, and its neighbours.
        const float low = HalfToFloat(uint16_t(half));
        const float high = half < 0x7BFF ? HalfToFloat(uint16_t(half + 1)) : 65536.0f;
        const float tie = low + (high - low) * 0.5f;
        uint32_t bits;
        std::memcpy(&bits, &tie, 4);
        for (const uint32_t b : {bits - 1, bits, bits + 1})
        {
            patterns.push_back(b);
            patterns.push_back(b | 0x80000000u);
        }
    }
    for (uint64_t pattern = 0; pattern <= 0xFFFFFFFFull; pattern += 0x10001)
        patterns.push_back(uint32_t(pattern));

    std::vector<float> floats(patterns.size());
    std::memcpy(floats.data(), patterns.data(), patterns.size() * 4);
    std::vector<uint16_t> expected(floats.size());
    for (size_t i = 0; i < floats.size(); ++i)
        expected[i] = FloatToHalf(floats[i]);
    std::vector<uint16_t> runs(floats.size());
    FloatsToHalves(floats.data(), runs.data(), floats.size());
    for (size_t i = 0; i < floats.size(); ++i)
        ASSERT_EQ(runs[i], expected[i]) << std::hex << "float 0x" << patterns[i];

    // Short runs from every starting place, so each edge meets each lane and the tail.
    for (size_t length = 0; length <= 17; ++length)
    {
        for (size_t start = 0; start + length <= 64; ++start)
        {
            uint16_t out[17] = {};
            FloatsToHalves(floats.data() + start, out, length);
            for (size_t i = 0; i < length; ++i)
                ASSERT_EQ(out[i], expected[start + i]) << "start " << start << " length " << length;
        }
    }
    // An unaligned run.
    std::vector<uint8_t> bytes(4 * 33 + 1);
    std::memcpy(bytes.data() + 1, floats.data(), 4 * 33);
    std::vector<uint8_t> out(2 * 33 + 1);
    FloatsToHalves(bytes.data() + 1, out.data() + 1, 33);
    for (size_t i = 0; i < 33; ++i)
    {
        uint16_t half;
        std::memcpy(&half, out.data() + 1 + 2 * i, 2);
        ASSERT_EQ(half, expected[i]) << i;
    }
}
