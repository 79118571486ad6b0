#pragma once
// The mixer's own exponent and logarithm: every decibel conversion of the mixer and its units goes
// through these, so that a value computed elsewhere with the same inputs agrees bit for bit. Both
// are a short polynomial on the float's mantissa with the power of two put into its exponent.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

/// 2^x, within about 0.2 % of the exact value.
inline float FastExp2(float x)
{
    if (x != x)
        return x;
    if (x < -127.0f)
        x = -127.0f;
    if (x >= 128.0f)
        return std::numeric_limits<float>::infinity();
    const float k = std::floor(x);
    const float f = x - k;
    const float mantissa = 1.0f + 0.6822701f * f + 0.31772992f * f * f;
    const int exponent = static_cast<int>(k);
    if (exponent <= -127)
        return std::ldexp(mantissa, exponent);
    // The power of two is exact in the float's exponent field.
    const uint32_t bits = static_cast<uint32_t>(exponent + 127) << 23;
    float power;
    memcpy(&power, &bits, sizeof(power));
    return mantissa * power;
}

/// log2(y) for y > 0 (negative infinity for 0, not a number below it).
inline float FastLog2(float y)
{
    if (!(y > 0.0f))
        return y == 0.0f ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    if (y == std::numeric_limits<float>::infinity())
        return y;
    int exponent = 0;
    // frexp gives 0.5 <= m < 1; the formula wants 1 <= m < 2.
    const float m = std::frexp(y, &exponent) * 2.0f;
    const float e = static_cast<float>(exponent - 1);
    const float f = m - 1.0f;
    return e + f * (1.4379071f + f * (0.19438113f * f - 0.6322882f));
}
