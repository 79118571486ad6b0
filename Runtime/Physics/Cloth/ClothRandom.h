#pragma once
// The cloths' random generator: a four-word xorshift, one state for every cloth of the player,
// seeded at start-up with (1, 1812433254, 1900727103, 3690981084) (each word the previous times
// 1812433253 plus 1). Main thread only.
#include <cstdint>
#include <cstring>

struct ClothRandom
{
    uint32_t x = 1u;
    uint32_t y = 1812433254u;
    uint32_t z = 1900727103u;
    uint32_t w = 3690981084u;

    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    /// In [0, 1): the low 23 bits times the float one unit above 2^-23 (bits 0x34000001).
    float NextFloat()
    {
        const uint32_t bits = 0x34000001u;
        float scale;
        std::memcpy(&scale, &bits, sizeof(scale));
        return static_cast<float>(Next() & 0x7FFFFFu) * scale;
    }
};

/// The one state the cloths draw from.
ClothRandom& GetClothRandom();
