/*
 * Computes slopes of gradient noise directly, without differencing neighbouring samples. Each
 * sample splits its scaled coordinates into a wrapped cell and a fraction, hashes the cell's
 * corners through the permutation table to pick gradients, and blends them with a quintic fade. As
 * the fade itself varies with position, each slope is a blend of gradient components plus a term
 * with the fade's own derivative. FractalNoiseDerivatives runs one of the three samplers at rising
 * octaves and averages the results by amplitude.
 */
#include "Runtime/Particles/Modules/Noise/NoiseField.h"

#include <cmath>

#include "Runtime/Math/PerlinNoise.h"

namespace
{
// The size of each gradient list is a power of two, so a hash picks an entry with a mask (& 1, &
// 7, & 15). Resizing a list means changing its mask too.
struct NoiseTables
{
    const int32_t* permutation = GetNoisePermutationTable();
    float gradients1D[2] = {1.0f, -1.0f};
    float gradients2D[8][2];
    // The twelve edge directions of a cube, with four of them repeated to fill sixteen places.
    float gradients3D[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1},
        {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};

    NoiseTables()
    {
        const float axes[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        const float diagonals[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
        for (int i = 0; i < 4; ++i)
        {
            gradients2D[i][0] = axes[i][0];
            gradients2D[i][1] = axes[i][1];
            // Diagonals are scaled to length 1, (1, 1) becoming about (0.707, 0.707), to match the
            // axes.
            const float length = std::sqrt(diagonals[i][0] * diagonals[i][0] + diagonals[i][1] * diagonals[i][1]);
            gradients2D[4 + i][0] = diagonals[i][0] / length;
            gradients2D[4 + i][1] = diagonals[i][1] / length;
        }
    }
};
// Filled during static initialisation and constant afterwards, so jobs on several threads can read
// it without a lock.
const NoiseTables kTables;

// 6t^5 - 15t^4 + 10t^3: 0 at 0, 0.5 at 0.5 and 1 at 1. Its first and second derivatives vanish at
// both ends, which keeps the slopes continuous from cell to cell.
inline float Fade(float t)
{
    return t * t * t * ((6.0f * t - 15.0f) * t + 10.0f);
}
// The derivative of Fade, equal to 30 t^2 (t - 1)^2, for example 1.875 at 0.5. The two must change
// together or the slopes no longer belong to the noise.
inline float FadeDerivative(float t)
{
    return 30.0f * t * t * ((t - 2.0f) * t + 1.0f);
}

// The cell and the fraction of one coordinate at one frequency.
struct Lattice
{
    int32_t cell;
    float fraction;
    Lattice(float coordinate, float f)
    {
        const float u = coordinate * f;
        // Floor, not truncation, so that negative coordinates work: -0.25 at frequency 1 gives
        // cell 255 and fraction 0.75.
        const float i = std::floor(u);
        cell = NoiseLatticeCell(i);
        fraction = u - i;
    }
};

// The index is not wrapped here. A cell plus 1 reaches 256, and a table value of 255 plus cell 255
// plus 1 reaches 511, so the table has to continue past its first 256 entries.
inline int32_t P(int32_t index)
{
    return kTables.permutation[index];
}
} // namespace

// The range is tested before the cast, since converting an out-of-range float is undefined in C++.
// NaN fails both comparisons and takes the same branch.
int32_t NoiseLatticeCell(float floored)
{
    // What the truncating vector conversion gives outside the integers: the lowest integer.
    const int32_t whole = floored >= -2147483648.0f && floored < 2147483648.0f ? int32_t(floored) : INT32_MIN;
    // The mask wraps negative cells upwards, -1 to 255, where a remainder would stay negative.
    return whole & 255;
}

NoiseDerivatives NoiseDerivatives1D(const float c[3], float f)
{
    const Lattice x(c[0], f);
    const float g0 = kTables.gradients1D[P(x.cell) & 1];
    const float g1 = kTables.gradients1D[P(x.cell + 1) & 1];
    const float q0 = g0 * x.fraction;
    const float q1 = g1 * (x.fraction - 1.0f);
    // The noise is q0 + Fade(t)(q1 - q0), and this is its derivative by the product rule. With t =
    // 0.5, g0 = 1 and g1 = -1, both q are 0.5 and the result is 1 - 1 + 0 = 0, a peak.
    const float derivative = g0 + Fade(x.fraction) * (g1 - g0) + FadeDerivative(x.fraction) * (q1 - q0);
    return NoiseDerivatives{2.0f * f * derivative, 0.0f};
}

NoiseDerivatives NoiseDerivatives2D(const float c[3], float f)
{
    const Lattice x(c[0], f);
    const Lattice y(c[1], f);
    // The hash is chained: the first coordinate's entry offsets the lookup of the second. "a" is
    // the near side along the first coordinate and "b" the far side; adding 1 steps along the
    // second.
    const int32_t a = P(x.cell) + y.cell;
    const int32_t b = P(x.cell + 1) + y.cell;
    const float* g00 = kTables.gradients2D[P(a) & 7];
    const float* g10 = kTables.gradients2D[P(b) & 7];
    const float* g01 = kTables.gradients2D[P(a + 1) & 7];
    const float* g11 = kTables.gradients2D[P(b + 1) & 7];
    const float px = x.fraction;
    const float py = y.fraction;
    const float q00 = g00[0] * px + g00[1] * py;
    const float q10 = g10[0] * (px - 1.0f) + g10[1] * py;
    const float q01 = g01[0] * px + g01[1] * (py - 1.0f);
    const float q11 = g11[0] * (px - 1.0f) + g11[1] * (py - 1.0f);
    const float fa = Fade(px);
    const float fb = Fade(py);
    // The coefficient of fa * fb in the bilinear value, needed by both slopes.
    const float k = q00 - q10 - q01 + q11;
    const auto blend = [fa, fb](float v00, float v10, float v01, float v11) {
        return v00 + fa * (v10 - v00) + fb * (v01 - v00) + fa * fb * (v00 - v10 - v01 + v11);
    };
    // On a corner both fades and their derivatives are 0, which leaves just that corner's gradient
    // component.
    const float d0 = blend(g00[0], g10[0], g01[0], g11[0]) + FadeDerivative(px) * ((q10 - q00) + fb * k);
    const float d1 = blend(g00[1], g10[1], g01[1], g11[1]) + FadeDerivative(py) * ((q01 - q00) + fa * k);
    return NoiseDerivatives{1.4142135f * f * d0, 1.4142135f * f * d1};
}

NoiseDerivatives NoiseDerivatives3D(const float c[3], float f)
{
    const Lattice x(c[0], f);
    const Lattice y(c[1], f);
    const Lattice z(c[2], f);
    const int32_t a = P(x.cell) + y.cell;
    const int32_t aa = P(a) + z.cell;
    const int32_t ab = P(a + 1) + z.cell;
    const int32_t b = P(x.cell + 1) + y.cell;
    const int32_t ba = P(b) + z.cell;
    const int32_t bb = P(b + 1) + z.cell;
    // Corner (i, j, k) along the first, second and third coordinate.
    const float* g[2][2][2] = {
        {{kTables.gradients3D[P(aa) & 15], kTables.gradients3D[P(aa + 1) & 15]},
            {kTables.gradients3D[P(ab) & 15], kTables.gradients3D[P(ab + 1) & 15]}},
        {{kTables.gradients3D[P(ba) & 15], kTables.gradients3D[P(ba + 1) & 15]},
            {kTables.gradients3D[P(bb) & 15], kTables.gradients3D[P(bb + 1) & 15]}}};
    const float fx = x.fraction, fy = y.fraction, fz = z.fraction;
    float q[2][2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
            {
                const float* gg = g[i][j][k];
                // Each gradient is dotted with the offset from its own corner, hence the
                // subtraction of i, j and k.
                q[i][j][k] = gg[0] * (fx - float(i)) + gg[1] * (fy - float(j)) + gg[2] * (fz - float(k));
            }
    const float wa = Fade(fx), wb = Fade(fy), wc = Fade(fz);
    // The trilinear blend v0 + v1 a + v2 b + v3 c + v4 ab + v5 ac + v6 bc + v7 abc of corner values.
    struct Terms
    {
        float k[8];
    };
    // Used for the corner values and for each gradient component alike, because the blend is
    // linear in whatever sits at the corners.
    const auto terms = [](const float v[2][2][2]) {
        Terms t;
        t.k[0] = v[0][0][0];
        t.k[1] = v[1][0][0] - v[0][0][0];
        t.k[2] = v[0][1][0] - v[0][0][0];
        t.k[3] = v[0][0][1] - v[0][0][0];
        t.k[4] = v[0][0][0] - v[1][0][0] - v[0][1][0] + v[1][1][0];
        t.k[5] = v[0][0][0] - v[1][0][0] - v[0][0][1] + v[1][0][1];
        t.k[6] = v[0][0][0] - v[0][1][0] - v[0][0][1] + v[0][1][1];
        t.k[7] = -v[0][0][0] + v[1][0][0] + v[0][1][0] - v[1][1][0] + v[0][0][1] - v[1][0][1] - v[0][1][1] + v[1][1][1];
        return t;
    };
    const auto blend = [wa, wb, wc](const Terms& t) {
        return t.k[0] + t.k[1] * wa + t.k[2] * wb + t.k[3] * wc + t.k[4] * wa * wb + t.k[5] * wa * wc + t.k[6] * wb * wc
            + t.k[7] * wa * wb * wc;
    };
    const Terms values = terms(q);
    float gx[2][2][2], gy[2][2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
            {
                gx[i][j][k] = g[i][j][k][0];
                gy[i][j][k] = g[i][j][k][1];
            }
    const float* v = values.k;
    // The bracket is the blend differentiated by wa, so just the terms containing wa remain; the
    // next line does the same for wb. The third slope is not computed, as callers get two.
    const float dx = blend(terms(gx)) + FadeDerivative(fx) * (v[1] + v[4] * wb + v[5] * wc + v[7] * wb * wc);
    const float dy = blend(terms(gy)) + FadeDerivative(fy) * (v[2] + v[4] * wa + v[6] * wc + v[7] * wa * wc);
    return NoiseDerivatives{f * dx, f * dy};
}

NoiseDerivatives FractalNoiseDerivatives(int dimensions, const float c[3], float f, int32_t octaves, float frequencyMultiplier,
    float amplitudeMultiplier)
{
    const auto sample = [dimensions, c](float frequency) {
        return dimensions == 1 ? NoiseDerivatives1D(c, frequency)
                               : (dimensions == 2 ? NoiseDerivatives2D(c, frequency) : NoiseDerivatives3D(c, frequency));
    };
    NoiseDerivatives sum = sample(f);
    float amplitude = 1.0f;
    float total = 1.0f;
    float frequency = f;
    for (int32_t octave = 1; octave < octaves; ++octave)
    {
        amplitude *= amplitudeMultiplier;
        frequency *= frequencyMultiplier;
        // With three octaves, a frequency multiplier of 2 and an amplitude multiplier of 0.5, the
        // amplitudes are 1, 0.5 and 0.25, and the sum is divided by 1.75. Each sample already
        // carries its own frequency as a factor, so here the octaves weigh equally in the slope.
        total += amplitude;
        const NoiseDerivatives next = sample(frequency);
        sum.d0 += amplitude * next.d0;
        sum.d1 += amplitude * next.d1;
    }
    // An octave count of zero or less still yields the base sample.
    if (octaves <= 1)
        return sum;
    return NoiseDerivatives{sum.d0 / total, sum.d1 / total};
}
