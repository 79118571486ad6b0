/*
 * Turns a position into a curl-noise velocity, using the analytic derivatives of gradient noise
 * instead of finite differences. A field is built first, which fixes its three offsets from the
 * seed and its strength and frequency. Each velocity query then shifts the position by those
 * offsets and samples three potentials. Every potential passes through the octave sum, which calls
 * the single-frequency derivative once per octave. Queries only read the field, so their results
 * don't depend on the order of calls.
 */
#include "Tests/ParticlesGame/Oracle/ParticlesGameNoise.h"

#include <algorithm>
#include <cmath>

namespace
{
// The permutation of the improved gradient noise of 2002, repeated once so that a lattice value
// plus an entry never leaves the table.
constexpr int kPermutation[256] = {151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30,
    69, 142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32,
    57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146,
    158, 231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161,
    1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173,
    186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17,
    182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9, 129, 22,
    39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144,
    12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157, 184, 84, 204, 176,
    115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61,
    156, 180};

// The mask makes the table wrap: a cell of 255 plus an entry of 255 plus 1 gives 511, which reads
// entry 255. The lattice therefore repeats every 256 cells.
int P(int index)
{
    return kPermutation[index & 255];
}

// Twelve edge directions, with four of them repeated to fill 16 entries, so that the low four bits
// of a hash pick one without a modulo.
constexpr double kGradients[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1},
    {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};

double Fade(double t)
{
    return t * t * t * ((6.0 * t - 15.0) * t + 10.0);
}

// The derivative of Fade, 30 t² (t - 1)². It is 0 at t = 0 and t = 1, so the derivatives join
// without a jump at cell borders; at 0.5 it is 1.875.
double FadeSlope(double t)
{
    return 30.0 * t * t * ((t - 2.0) * t + 1.0);
}

double Lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// The noise's partial derivatives along its first two coordinates at one frequency, each times
// the frequency.
void Derivatives3D(const double c[3], double frequency, double& d0, double& d1)
{
    int cell[3];
    double f[3];
    for (int k = 0; k < 3; ++k)
    {
        const double u = c[k] * frequency;
        const double i = std::floor(u);
        f[k] = u - i;
        // Floor, not truncation, keeps the fraction in range below zero: u = -0.25 gives cell -1,
        // masked to 255, and fraction 0.75. The step through int64_t covers floors too large for
        // an int.
        cell[k] = int(int64_t(i)) & 255;
    }
    const int A = P(cell[0]) + cell[1], B = P(cell[0] + 1) + cell[1];
    const int AA = P(A) + cell[2], AB = P(A + 1) + cell[2], BA = P(B) + cell[2], BB = P(B + 1) + cell[2];
    // Corners by their digits along the first, second and third coordinate.
    const int hashes[2][2][2] = {{{P(AA), P(AA + 1)}, {P(AB), P(AB + 1)}}, {{P(BA), P(BA + 1)}, {P(BB), P(BB + 1)}}};
    double q[2][2][2];
    const double* g[2][2][2];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int cc = 0; cc < 2; ++cc)
            {
                g[a][b][cc] = kGradients[hashes[a][b][cc] & 15];
                // The corner's gradient dotted with the offset from that corner to the point.
                q[a][b][cc] = g[a][b][cc][0] * (f[0] - a) + g[a][b][cc][1] * (f[1] - b) + g[a][b][cc][2] * (f[2] - cc);
            }
    const double wa = Fade(f[0]), wb = Fade(f[1]), wc = Fade(f[2]);
    const auto blend = [&](auto value) {
        return Lerp(Lerp(Lerp(value(0, 0, 0), value(1, 0, 0), wa), Lerp(value(0, 1, 0), value(1, 1, 0), wa), wb),
            Lerp(Lerp(value(0, 0, 1), value(1, 0, 1), wa), Lerp(value(0, 1, 1), value(1, 1, 1), wa), wb), wc);
    };
    // By the product rule the slope has two parts: the corner gradients blended with the fade
    // weights, and the change of the weights themselves times the difference of the corner values
    // across the cell.
    const double gx = blend([&](int a, int b, int cc) { return g[a][b][cc][0]; });
    const double gy = blend([&](int a, int b, int cc) { return g[a][b][cc][1]; });
    // The blend's slope along the first weight and along the second.
    const double alongA = Lerp(Lerp(q[1][0][0] - q[0][0][0], q[1][1][0] - q[0][1][0], wb),
        Lerp(q[1][0][1] - q[0][0][1], q[1][1][1] - q[0][1][1], wb), wc);
    const double alongB = Lerp(Lerp(q[0][1][0], q[1][1][0], wa) - Lerp(q[0][0][0], q[1][0][0], wa),
        Lerp(q[0][1][1], q[1][1][1], wa) - Lerp(q[0][0][1], q[1][0][1], wa), wc);
    d0 = frequency * (gx + FadeSlope(f[0]) * alongA);
    d1 = frequency * (gy + FadeSlope(f[1]) * alongB);
}

// The octaves' sum, each octave weighed by its amplitude, over the sum of the amplitudes.
void FractalDerivatives3D(const ParticlesGameNoiseField& field, const double c[3], double& d0, double& d1)
{
    // The first octave has amplitude 1, so with one octave or fewer the loop is skipped and the
    // division is by 1. With three octaves and a multiplier of 0.5 the total is 1.75.
    Derivatives3D(c, field.frequency, d0, d1);
    double amplitude = 1.0, total = 1.0, frequency = field.frequency;
    for (int octave = 1; octave < field.octaves; ++octave)
    {
        amplitude *= field.octaveMultiplier;
        frequency *= field.octaveScale;
        total += amplitude;
        double e0 = 0.0, e1 = 0.0;
        Derivatives3D(c, frequency, e0, e1);
        d0 += amplitude * e0;
        d1 += amplitude * e1;
    }
    d0 /= total;
    d1 /= total;
}

struct Generator
{
    uint32_t x, y, z, w;

    // Members initialise in declaration order, and each word is made from the one before, so x, y,
    // z, w must stay declared in this order.
    explicit Generator(uint32_t seed) : x(seed), y(x * 1812433253u + 1u), z(y * 1812433253u + 1u), w(z * 1812433253u + 1u) {}
    double Draw()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return double(float(w & 0x7FFFFFu) * 1.1920930e-7f);
    }
};
} // namespace

ParticlesGameNoiseField ParticlesGameNoiseFieldFor(uint32_t seed, double strength, double frequency, int octaves, bool damping)
{
    ParticlesGameNoiseField field;
    // The offsets are float sums in the engine: 100 x a float draw, kept in float.
    Generator generator(seed);
    // The draws go to the offsets in index order; another order would give a different field for
    // the same seed.
    for (double& offset : field.offset)
        offset = double(100.0f * float(generator.Draw()));
    // The floor of 1e-6 keeps the reciprocal below finite for a zero or negative frequency.
    field.frequency = double(std::max(float(frequency), 1e-6f));
    field.octaves = octaves;
    // The derivatives carry a factor of frequency, which damping cancels: strength 2 at frequency
    // 0.5 is stored as 4.
    field.strength = damping ? strength * double(1.0f / float(field.frequency)) : strength;
    return field;
}

void ParticlesGameNoiseVelocity(const ParticlesGameNoiseField& field, const double position[3], double velocity[3])
{
    const double x = position[0] + field.offset[0], y = position[1] + field.offset[1], z = position[2] + field.offset[2];
    const double s = field.scroll;
    // Three potentials, one per axis, each sampled with its coordinates in its own order; the
    // push is their curl.
    const double a[3] = {z, y, x + s}, b[3] = {x + 100.0, z, y + s}, c[3] = {y, x + 100.0, z + s};
    double a0, a1, b0, b1, c0, c1;
    FractalDerivatives3D(field, a, a0, a1);
    FractalDerivatives3D(field, b, b0, b1);
    FractalDerivatives3D(field, c, c0, c1);
    // With potentials A, B, C this is dC/dy - dB/dz, and likewise below; index 0 or 1 means the
    // slot in the reordered coordinates, so a0 is dA/dz. Changing an order above means changing
    // these pairs.
    velocity[0] = (c0 - b1) * field.strength;
    velocity[1] = (a0 - c1) * field.strength;
    velocity[2] = (b0 - a1) * field.strength;
}
