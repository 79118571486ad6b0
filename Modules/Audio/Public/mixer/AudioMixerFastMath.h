#pragma once
// The mixer's own exponent and logarithm: every decibel conversion of the mixer and its units goes
// through these, so that a value computed elsewhere with the same inputs agrees bit for bit. Both
// are a short polynomial on the float's mantissa with the power of two put into its exponent.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

/// 2^x, within 0.55 % of the exact value.
inline float FastExp2(float x)
{
    // Branch-free, so that loops over blocks of values vectorise; not a number goes through as 0
    // and comes out as itself.
    const bool notANumber = x != x;
    // Below -127 the result is held at 2^-127 times the polynomial; from 128 up it is infinite.
    const float held = notANumber ? 0.0f : (x < -127.0f ? -127.0f : (x > 128.0f ? 128.0f : x));
    // The floor by conversion, which the processor does without a library call.
    int k = static_cast<int>(held);
    k -= static_cast<float>(k) > held ? 1 : 0;
    const float f = held - static_cast<float>(k);
    const float mantissa = 1.0f + 0.6822701f * f + 0.31772992f * f * f;
    // 2^k from its exponent field; 2^-127 is 2^-126 halved, which rounds once, as a direct scale
    // into the subnormal range would.
    const uint32_t bits = static_cast<uint32_t>((k > -127 ? k : -126) + 127) << 23;
    float power;
    memcpy(&power, &bits, sizeof(power));
    const float result = mantissa * power * (k > -127 ? 1.0f : 0.5f);
    return notANumber ? x : result;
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
