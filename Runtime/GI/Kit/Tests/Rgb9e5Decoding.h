#pragma once
// Test helper: RGB9e5 texels read back by hand, independently of the encoder, and the rounding
// step a channel may be off by.
#include <cmath>
#include <cstdint>

// 9-bit mantissas, a shared exponent with bias 15 and 9 mantissa bits.
inline void DecodeRgb9e5ForTest(uint32_t packed, float rgb[3])
{
    const int exponent = int(packed >> 27) - 15 - 9;
    for (int c = 0; c < 3; ++c)
        rgb[c] = std::ldexp(float((packed >> (9 * c)) & 0x1FF), exponent);
}

// The largest error RGB9e5 may make on a channel of a texel whose largest channel is `largest`.
inline float Rgb9e5Step(float largest)
{
    return std::ldexp(1.0f, int(std::floor(std::log2(largest))) - 8);
}
