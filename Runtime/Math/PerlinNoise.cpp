/*
 * Samples gradient noise by hashing the four corners of the unit cell around a point and blending
 * their gradient contributions. The sampler folds the input to non-negative, splits it into cell
 * index and fraction, hashes the indices through the doubled permutation, then interpolates along
 * x and finally along y. The table is immutable and built at compile time, so no call order or
 * locking is needed.
 */
#include "Runtime/Math/PerlinNoise.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace
{
constexpr uint8_t kNoisePermutation[256] = {
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225,
    140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148,
    247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32,
    57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175,
    74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122,
    60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54,
    65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169,
    200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64,
    52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212,
    207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213,
    119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9,
    129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104,
    218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241,
    81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157,
    184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93,
    222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180,
};

// The permutation twice in a row, so that an index plus one never needs wrapping.
struct NoisePermutationTable
{
    int32_t values[512];
};

constexpr NoisePermutationTable BuildNoisePermutationTable()
{
    NoisePermutationTable table{};
    for (int i = 0; i < 512; ++i)
        table.values[i] = kNoisePermutation[i & 255];
    return table;
}

constexpr NoisePermutationTable kNoiseTable = BuildNoisePermutationTable();

float NoiseFade(float t)
{
    // The polynomial has zero slope and curvature at 0 and 1, so neighbouring cells join smoothly;
    // 0.5 gives 0.125 * 4 = 0.5.
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

float NoiseLerp(float t, float a, float b)
{
    return a + t * (b - a);
}

float NoiseGrad(int32_t hash, float a, float b)
{
    // The low four bits choose the gradient: 0 to 3 give ±a ± b, 4 to 7 give ±a, and 12 gives a +
    // b.
    const int32_t h = hash & 15;
    const float s = h < 8 ? a : b;
    const float t = h < 4 ? b : (h == 12 || h == 14 ? a : 0.0f);
    return ((h & 1) ? -s : s) + ((h & 2) ? -t : t);
}

// Truncation that saturates instead of overflowing; the argument is never negative here and a NaN
// gives 0 (the NaN then flows into the result).
int32_t NoiseTruncate(float v)
{
    // The negated test also catches NaN, which v >= 2^31 would let through to an undefined cast.
    if (!(v < 2147483648.0f))
        return std::isnan(v) ? 0 : INT_MAX;
    return static_cast<int32_t>(v);
}
} // namespace

const int32_t* GetNoisePermutationTable()
{
    return kNoiseTable.values;
}

float PerlinNoise(float x, float y)
{
    // Truncation equals floor only for non-negative values; -1.25 is sampled as 1.25, cell 1 with
    // fraction 0.25.
    x = std::fabs(x);
    y = std::fabs(y);
    const int32_t xi = NoiseTruncate(x);
    const int32_t yi = NoiseTruncate(y);
    const float xf = x - static_cast<float>(xi);
    const float yf = y - static_cast<float>(yi);
    const int32_t X = xi & 255;
    const int32_t Y = yi & 255;

    // min keeps the fade on [0, 1] for inputs whose truncation saturated.
    const float u = NoiseFade(xf < 1.0f ? xf : 1.0f);
    const float v = NoiseFade(yf < 1.0f ? yf : 1.0f);

    const int32_t* p = kNoiseTable.values;
    // A is at most 255 + 255 = 510, so A + 1 stays within the last entry, 511.
    const int32_t A = p[X] + Y;
    const int32_t AA = p[A];
    const int32_t AB = p[A + 1];
    const int32_t B = p[X + 1] + Y;
    const int32_t BA = p[B];
    const int32_t BB = p[B + 1];

    // Each gradient takes the offset from its own corner, hence the - 1.0f for the far ones.
    return NoiseLerp(v,
        NoiseLerp(u, NoiseGrad(p[AA], xf, yf), NoiseGrad(p[BA], xf - 1.0f, yf)),
        NoiseLerp(u, NoiseGrad(p[AB], xf, yf - 1.0f), NoiseGrad(p[BB], xf - 1.0f, yf - 1.0f)));
}
