#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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
