// The "particles" scene given a set-up table (--table SETUP --particles EXPECTED): systems built
// by the engine from the table, stepped 60 times by 1/60 s and drawn as billboards, against this
// file's own model of them. The model follows the particle system's rules with no engine
// particle code: the emission and start-value generators (xorshift128 seeded by the chain
// x, x·1812433253 + 1, ...; four lanes seeded 367 apart for the start values), the per-particle
// values seeded by the particle's seed plus a constant, the fixed order of the start-value draws,
// the rate accumulator and the spacing of rate particles over the step, bursts and their repeats,
// the gravity of the physics scene times the modifier, and the motion of each step; the shape
// module's own four-lane stream and its cone, box shell, sphere and hemisphere placements (with
// the fixed polynomial sine, cosine and cube root), velocity over lifetime turned by the emitter,
// size and rotation over lifetime and by speed, and the curl of the three-dimensional noise field
// of two octaves. A second scene adds the arc's loop, ping-pong and quantised random modes under
// rate emission, noise in one and two dimensions that scrolls, remaps, turns and sizes, a force
// over lifetime, wind zones, the velocity limit with drag, a moving emitter's inherited velocity,
// and colour over lifetime and by speed in the renderer's 8-bit arithmetic. The clock, the
// emission counting, the ages, the emitter's measured velocity and the noise lattice's coordinates
// are in single precision as the system keeps them; values and motion in double. The harness's read-back must equal the model's records (the counts, positions within
// 1e-4, sizes and rotations within 1e-5, colour bytes exactly), and the frame must match the
// model's quads drawn by the harness's own GL or Vulkan path; the threaded device gives the same
// bytes as the direct one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneParticleModel.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
using namespace gfx_scene_particle_model;

constexpr int kModelUpdates = 60;
constexpr uint32_t kModelVelocityKey = 0xE0FBD834u;
constexpr uint32_t kModelSizeKey = 0x8D2C8431u;
constexpr uint32_t kModelSizeBySpeedKey = 0xF3857F6Fu;
constexpr uint32_t kModelRotationKey = 0x6AED452Eu;
constexpr uint32_t kModelRotationBySpeedKey = 0xDEC4AEA1u;
constexpr uint32_t kModelNoiseRotationKey = 0xA92BEDCBu;
constexpr uint32_t kModelNoiseSizeKey = 0x38683AAFu;
constexpr uint32_t kModelNoiseStrengthKey = 0x3EDCBA94u;
constexpr uint32_t kModelInheritKey = 3401255u;

struct ModelBurst
{
    float time;
    int count;
    uint32_t cycles;
    float interval;
    // At least `count`: each firing's count is random from `count` to this.
    int most = -1;
};

struct ModelSystem
{
    std::string name;
    uint32_t seed;
    double position[3];
    double direction[3];
    float duration = 5.0f;
    ModelCurve lifetime = Constant(5), speed = Constant(5), size = Constant(1), sizeY = Constant(1), sizeZ = Constant(1);
    ModelCurve rotation = Constant(0), rotationX = Constant(0), rotationY = Constant(0), gravity = Constant(0);
    float rate = 10.0f;
    // When set, the rate over time follows this instead of the constant `rate`.
    bool rateCurveSet = false;
    ModelCurve rateCurve = Constant(0);
    bool size3D = false, rotation3D = false, twoColors = false, twoGradients = false;
    float minColor[4] = {1, 1, 1, 1}, maxColor[4] = {1, 1, 1, 1};
    // The lower gradient from [0] at time 0 to [1] at 1, the upper from [2] to [3].
    float gradients[4][4] = {};
    // Or, when given, the lower's and the upper's own keys: colour keys (time, r, g, b) and alpha
    // keys (time, alpha), at times that are whole sixty-five-thousandths.
    std::vector<std::array<float, 4>> gradientColorKeys[2];
    std::vector<std::array<float, 2>> gradientAlphaKeys[2];
    std::vector<ModelBurst> bursts;
    // The shape module: none, a cone or a box shell (its scale and face thickness).
    enum
    {
        kNoShape,
        kCone,
        kBoxShell,
        kSphere,
        kHemisphere
    } shape = kNoShape;
    float sphereRadius = 1, sphereThickness = 0;
    // Velocity over lifetime in the emitter's space, each axis random between two constants.
    bool velocityOverLifetime = false;
    ModelCurve velocityX = Constant(0), velocityY = Constant(0), velocityZ = Constant(0);
    // Size and rotation (radians per second) over the normalized age and by the speed's place in
    // its range; each module on when set.
    bool sizeOverLifetime = false, rotationOverLifetime = false, sizeBySpeed = false, rotationBySpeed = false;
    ModelCurve sizeCurve = Constant(1), rotationCurve = Constant(0), sizeBySpeedCurve = Constant(1), rotationBySpeedCurve = Constant(0);
    double sizeBySpeedRange[2] = {0, 1}, rotationBySpeedRange[2] = {0, 1};
    // The three-dimensional noise field (damped by its frequency, wholly into the velocity).
    bool noise = false;
    double noiseStrength = 1, noiseFrequency = 0.5;
    int noiseOctaves = 1;
    float coneAngle = 25, coneRadius = 1, coneThickness = 0, coneArc = 360;
    int coneArcMode = 3;
    float boxScale[3] = {1, 1, 1}, boxThickness[3] = {};
    float randomDirection = 0;
    // The arc's quantisation step (a fraction of the arc) and its loop speed in turns per second.
    float coneArcSpread = 0, arcSpeed = 1;
    // The noise's dimensions (0 one, 1 two, 2 three), scroll speed, remap curve (on when set)
    // and the amounts of it that turn and size the particles.
    int noiseQuality = 2;
    double noiseScroll = 0;
    bool noiseRemap = false;
    ModelCurve noiseRemapCurve = Constant(1), noiseRotation = Constant(0), noiseSize = Constant(0);
    // Separate axes: a strength per axis and, when remapped, the y and z remap curves.
    bool noiseSeparate = false;
    ModelCurve noiseStrengthX = Constant(1), noiseStrengthY = Constant(1), noiseStrengthZ = Constant(1);
    ModelCurve noiseRemapY = Constant(1), noiseRemapZ = Constant(1);
    // Force over lifetime in world space, each axis a curve over the normalized age.
    bool force = false;
    ModelCurve forceX = Curve(0, {{0, 0}, {1, 0}}), forceY = Curve(0, {{0, 0}, {1, 0}}), forceZ = Curve(0, {{0, 0}, {1, 0}});
    // The emitter's velocity (it moves from the second update on) and the share of it that the
    // particles inherit: 0 at birth, 1 every step; -1 none.
    double move[3] = {};
    int inheritMode = -1;
    // The share of the wind zones' pushes the system takes; -1: none.
    double externalForces = -1;
    ModelCurve inheritCurve = Constant(0);
    // The velocity limit: a constant speed, the share of the excess taken per 1/30 s, and drag
    // by the particle's cross-section and its squared speed.
    bool limit = false;
    double limitMagnitude = 1, limitDampen = 0, limitDrag = 0;
    // Colour over lifetime and by speed: 0 off, 1 blend, 2 fixed; opaque keys of time and colour.
    struct ColorKey
    {
        float time;
        float rgb[3];
    };
    int lifetimeColor = 0, speedColor = 0;
    std::vector<ColorKey> lifetimeKeys, speedKeys;
    float colorBySpeedRange[2] = {0, 1};
};

// A wind zone of the scene: directional along its transform's z axis (turned by pitch about x,
// then yaw about y, in degrees) or radial toward its position, its strength pulsing with the time
// since the level loaded.
struct ModelWind
{
    bool radial;
    double position[3];
    double pitch, yaw;
    float main, pulse, frequency, radius;
};

// A gradient's sampled form for the colour modules' block pass: its key times (16-bit, the alpha
// keys' 0 and 1 merged in, moved 1/65535 early when fixed) ending with 1, the gradient's 8-bit
// colour at each, and the inverse of each interval.
struct ModelColorForm
{
    int n = 0;
    float times[17] = {};
    uint8_t colors[17][4] = {};
    float inverse[17] = {};
};

uint8_t ModelColorByte(float v)
{
    return uint8_t(std::min(1.0f, std::max(0.0f, v)) * 255.0f + 0.5f);
}

ModelColorForm BuildColorForm(const std::vector<ModelSystem::ColorKey>& keys, bool fixed)
{
    if (keys.empty())
        return {};
    std::vector<float> stamps;
    for (const ModelSystem::ColorKey& key : keys)
        stamps.push_back(float(std::lround(double(key.time) * 65535.0)));
    // The gradient in float at a time, as the keys give it.
    const auto evaluate = [&](float t, int c) {
        const float u = std::min(1.0f, std::max(0.0f, t)) * 65535.0f;
        const float at = std::min(stamps.back(), std::max(stamps.front(), u));
        size_t i = fixed ? 0 : 1;
        while (i + 1 < stamps.size() && stamps[i] < at)
            ++i;
        if (fixed)
            return keys[i].rgb[c];
        const float f = std::min((at - stamps[i - 1]) / std::max(stamps[i] - stamps[i - 1], 1e-6f), 1.0f);
        return keys[i - 1].rgb[c] + (keys[i].rgb[c] - keys[i - 1].rgb[c]) * f;
    };
    std::vector<float> times;
    for (float stamp : stamps)
        times.push_back(stamp * (1.0f / 65535.0f));
    times.push_back(0.0f);
    times.push_back(65535.0f * (1.0f / 65535.0f));
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    if (fixed)
        for (float& t : times)
            t -= 1.0f / 65535.0f;
    times.push_back(1.0f);
    ModelColorForm form;
    form.n = int(times.size());
    for (int k = 0; k < form.n; ++k)
    {
        form.times[k] = times[size_t(k)];
        for (int c = 0; c < 3; ++c)
            form.colors[k][c] = ModelColorByte(evaluate(form.times[k], c));
        form.colors[k][3] = 255;
        if (k > 0)
            form.inverse[k] = 1.0f / (form.times[k] - form.times[k - 1]);
    }
    return form;
}

// The block pass's lookup at t: a fixed form's colour of the first time above t; a blend form's
// 8-bit lerp across the interval, by the truncated 8-bit share.
void LookUpColorForm(const ModelColorForm& form, bool fixed, float t, uint8_t out[4])
{
    if (fixed)
    {
        int k = 0;
        while (k + 1 < form.n && !(t < form.times[k]))
            ++k;
        std::copy_n(form.colors[k], 4, out);
        return;
    }
    int k = 1;
    while (k + 1 < form.n && !(t < form.times[k]))
        ++k;
    const int f = int(std::min(1.0f, std::max(0.0f, t - form.times[k - 1])) * form.inverse[k] * 255.0f);
    for (int c = 0; c < 4; ++c)
    {
        const int a = form.colors[k - 1][c], b = form.colors[k][c];
        out[c] = uint8_t(a + (((b - a) * f + 128) >> 8));
    }
}

// The 8-bit product of a colour and a module colour, rounded to nearest.
uint8_t ModelColorProduct(uint8_t c, uint8_t m)
{
    const int x = int(c) * int(m) + 128;
    return uint8_t((x + (x >> 8)) >> 8);
}

// The shape's sine and cosine: a polynomial in the angle's distance, in turns, from the nearest
// quarter turn, the same on every processor.
float ShapeTurnPolynomial(float y)
{
    const float e = y * y;
    return y * (6.283185f - 41.34166f * e + 81.60182f * e * e - 76.56862f * e * e * e + 39.657032f * e * e * e * e);
}
float ShapeCos(float x)
{
    const float r = x * 0.15915494f;
    return ShapeTurnPolynomial(0.25f - std::fabs(r - std::nearbyint(r)));
}
float ShapeSin(float x)
{
    const float r = x * 0.15915494f - 0.25f;
    return ShapeTurnPolynomial(0.25f - std::fabs(r - std::nearbyint(r)));
}

// The lattice's permutation (its second half repeats the first) and the gradients of its corners.
constexpr int kNoisePermutation[256] = {
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37,
    240, 21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57,
    177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77,
    146, 158, 231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54,
    65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86,
    164, 100, 109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85,
    212, 207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154,
    163, 70, 221, 153, 101, 155, 167, 43, 172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178,
    185, 112, 104, 218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145,
    235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4,
    150, 254, 138, 236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180};
constexpr double kNoiseGradients[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1},
    {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};

int NoisePermutation(int index)
{
    return kNoisePermutation[index & 255];
}

// The lattice coordinate in single precision, as the field keeps its coordinates: far from the
// origin the cell fraction keeps only the float's bits, which the derivatives magnify.
double NoiseLatticeCoordinate(double c, double frequency)
{
    return double(float(c) * float(frequency));
}

double NoiseFade(double f)
{
    return f * f * f * ((6 * f - 15) * f + 10);
}
double NoiseFadeSlope(double f)
{
    return 30 * f * f * ((f - 2) * f + 1);
}

// The derivative of 1D gradient noise (gradients +1 and -1), times twice the frequency.
double NoiseDerivative1D(double c, double frequency)
{
    const double u = NoiseLatticeCoordinate(c, frequency);
    const double i = std::floor(u);
    const int cell = int(int64_t(i) & 255);
    const double f = u - i;
    const double g0 = (NoisePermutation(cell) & 1) != 0 ? -1.0 : 1.0;
    const double g1 = (NoisePermutation(cell + 1) & 1) != 0 ? -1.0 : 1.0;
    const double q0 = g0 * f, q1 = g1 * (f - 1);
    return 2 * frequency * (g0 + NoiseFade(f) * (g1 - g0) + NoiseFadeSlope(f) * (q1 - q0));
}

// The derivatives of 2D gradient noise along its two coordinates, times the frequency and the
// float nearest the square root of 2.
void NoiseDerivatives2D(const double c[2], double frequency, double& d0, double& d1)
{
    const double diagonal = double(0.70710677f);
    const double gradients[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {diagonal, diagonal}, {-diagonal, diagonal}, {diagonal, -diagonal},
        {-diagonal, -diagonal}};
    int cell[2];
    double f[2];
    for (int a = 0; a < 2; ++a)
    {
        const double u = NoiseLatticeCoordinate(c[a], frequency);
        const double i = std::floor(u);
        cell[a] = int(int64_t(i) & 255);
        f[a] = u - i;
    }
    const int A = NoisePermutation(cell[0]) + cell[1], B = NoisePermutation(cell[0] + 1) + cell[1];
    const double* g00 = gradients[NoisePermutation(A) & 7];
    const double* g10 = gradients[NoisePermutation(B) & 7];
    const double* g01 = gradients[NoisePermutation(A + 1) & 7];
    const double* g11 = gradients[NoisePermutation(B + 1) & 7];
    const double q00 = g00[0] * f[0] + g00[1] * f[1], q10 = g10[0] * (f[0] - 1) + g10[1] * f[1];
    const double q01 = g01[0] * f[0] + g01[1] * (f[1] - 1), q11 = g11[0] * (f[0] - 1) + g11[1] * (f[1] - 1);
    const double a = NoiseFade(f[0]), b = NoiseFade(f[1]), k = q00 - q10 - q01 + q11;
    const double e0 = g00[0] + a * (g10[0] - g00[0]) + b * (g01[0] - g00[0]) + a * b * (g00[0] - g10[0] - g01[0] + g11[0]) +
        NoiseFadeSlope(f[0]) * ((q10 - q00) + b * k);
    const double e1 = g00[1] + a * (g10[1] - g00[1]) + b * (g01[1] - g00[1]) + a * b * (g00[1] - g10[1] - g01[1] + g11[1]) +
        NoiseFadeSlope(f[1]) * ((q01 - q00) + a * k);
    d0 = double(1.4142135f) * frequency * e0;
    d1 = double(1.4142135f) * frequency * e1;
}

// The derivatives of 3D gradient noise along its first two coordinates, times the frequency.
void NoiseDerivatives(const double c[3], double frequency, double& d0, double& d1)
{
    int cell[3];
    double fraction[3], fade[3], slope[3];
    for (int a = 0; a < 3; ++a)
    {
        const double u = NoiseLatticeCoordinate(c[a], frequency);
        const double i = std::floor(u);
        cell[a] = int(int64_t(i) & 255);
        const double f = u - i;
        fraction[a] = f;
        fade[a] = f * f * f * ((6 * f - 15) * f + 10);
        slope[a] = 30 * f * f * ((f - 2) * f + 1);
    }
    const int A = NoisePermutation(cell[0]) + cell[1], B = NoisePermutation(cell[0] + 1) + cell[1];
    const int corner[2][2] = {{NoisePermutation(A) + cell[2], NoisePermutation(A + 1) + cell[2]},
        {NoisePermutation(B) + cell[2], NoisePermutation(B + 1) + cell[2]}};
    double q[2][2][2], g[2][2][2][3];
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            for (int z = 0; z < 2; ++z)
            {
                const double* gradient = kNoiseGradients[NoisePermutation(corner[x][y] + z) & 15];
                std::copy_n(gradient, 3, g[x][y][z]);
                q[x][y][z] = gradient[0] * (fraction[0] - x) + gradient[1] * (fraction[1] - y) + gradient[2] * (fraction[2] - z);
            }
    const auto lerp = [](double t, double a, double b) { return a + t * (b - a); };
    // The blend of eight corner values by the weights, and its derivative along one weight.
    const auto blend = [&](const auto& value) {
        return lerp(fade[2], lerp(fade[1], lerp(fade[0], value(0, 0, 0), value(1, 0, 0)), lerp(fade[0], value(0, 1, 0), value(1, 1, 0))),
            lerp(fade[1], lerp(fade[0], value(0, 0, 1), value(1, 0, 1)), lerp(fade[0], value(0, 1, 1), value(1, 1, 1))));
    };
    const auto value = [&](int x, int y, int z) { return q[x][y][z]; };
    const auto alongFirst = [&](int x, int y, int z) { return g[x][y][z][0]; };
    const auto alongSecond = [&](int x, int y, int z) { return g[x][y][z][1]; };
    const auto byFirst = [&](int, int y, int z) { return value(1, y, z) - value(0, y, z); };
    const auto bySecond = [&](int x, int, int z) { return value(x, 1, z) - value(x, 0, z); };
    d0 = frequency * (blend(alongFirst) + slope[0] * blend(byFirst));
    d1 = frequency * (blend(alongSecond) + slope[1] * blend(bySecond));
}

// One sample of the field in the system's dimensions, which read the first one, two or three coordinates.
void NoiseSample(const ModelSystem& system, const double c[3], double frequency, double& d0, double& d1)
{
    if (system.noiseQuality == 0)
    {
        d0 = NoiseDerivative1D(c[0], frequency);
        d1 = 0;
    }
    else if (system.noiseQuality == 1)
        NoiseDerivatives2D(c, frequency, d0, d1);
    else
        NoiseDerivatives(c, frequency, d0, d1);
}

// The octaves' sum, each octave's sample carrying its own frequency.
void FractalNoiseDerivatives(const ModelSystem& system, const double c[3], double& d0, double& d1)
{
    double frequency = double(std::max(float(system.noiseFrequency), 0.000001f));
    NoiseSample(system, c, frequency, d0, d1);
    double amplitude = 1, total = 1;
    for (int octave = 1; octave < system.noiseOctaves; ++octave)
    {
        amplitude *= 0.5;
        frequency *= 2.0;
        total += amplitude;
        double e0 = 0, e1 = 0;
        NoiseSample(system, c, frequency, e0, e1);
        d0 += amplitude * e0;
        d1 += amplitude * e1;
    }
    d0 /= total;
    d1 /= total;
}

// The curl of three noise potentials at a position, the field shifted by the system's offsets and
// scrolled by `scroll` along the last coordinate the samples read; with one dimension each
// potential's derivative alone. Remapped when the system says so, then times the damped strength.
std::array<double, 3> NoiseVelocity(const ModelSystem& system, const double offset[3], const double position[3], double scroll = 0,
    uint32_t seed = 0)
{
    const float x = float(position[0]) + float(offset[0]), y = float(position[1]) + float(offset[1]),
                z = float(position[2]) + float(offset[2]);
    float a[3] = {z, y, x}, b[3] = {x + 100.0f, z, y}, c[3] = {y, x + 100.0f, z};
    const int last = system.noiseQuality;
    a[last] += float(scroll);
    b[last] += float(scroll);
    c[last] += float(scroll);
    const double ad[3] = {a[0], a[1], a[2]}, bd[3] = {b[0], b[1], b[2]}, cd[3] = {c[0], c[1], c[2]};
    double a0, a1, b0, b1, c0, c1;
    FractalNoiseDerivatives(system, ad, a0, a1);
    FractalNoiseDerivatives(system, bd, b0, b1);
    FractalNoiseDerivatives(system, cd, c0, c1);
    std::array<double, 3> v = {c0 - b1, a0 - c1, b0 - a1};
    const double frequency = double(std::max(float(system.noiseFrequency), 0.000001f));
    const ModelCurve* remaps[3] = {&system.noiseRemapCurve, system.noiseSeparate ? &system.noiseRemapY : &system.noiseRemapCurve,
        system.noiseSeparate ? &system.noiseRemapZ : &system.noiseRemapCurve};
    if (system.noiseRemap)
        for (size_t a = 0; a < 3; ++a)
        {
            const double place = std::min(1.0, std::max(0.0, v[a] / (4.0 * frequency) + 0.5));
            v[a] = remaps[a]->Evaluate(place, 1.0) * 2.0 * frequency;
        }
    if (!system.noiseSeparate)
    {
        const double strength = system.noiseStrength / frequency;
        for (double& component : v)
            component *= strength;
        return v;
    }
    // Three draws of the particle's strength stream: the third for x, the first for z.
    ModelRandom draws(seed + kModelNoiseStrengthKey);
    const float r1 = draws.NextFloat(), r2 = draws.NextFloat(), r3 = draws.NextFloat();
    v[0] *= system.noiseStrengthX.Evaluate(0, r3) / frequency;
    v[1] *= system.noiseStrengthY.Evaluate(0, r2) / frequency;
    v[2] *= system.noiseStrengthZ.Evaluate(0, r1) / frequency;
    return v;
}

// The shape's cube root: 2 to the third of a polynomial log2, through a polynomial power of two.
float ShapeCubeRoot(float m)
{
    uint32_t bits;
    std::memcpy(&bits, &m, sizeof(bits));
    const float exponent = float(int32_t((bits >> 23) & 0xFFu) - 127);
    const uint32_t mantissaBits = (bits & 0x7FFFFFu) | 0x3F800000u;
    float mantissa;
    std::memcpy(&mantissa, &mantissaBits, sizeof(mantissa));
    const float f = mantissa - 1.0f;
    const float log2 = exponent + 1.4379071f * f - 0.6322882f * f * f + 0.19438113f * f * f * f;
    const float third = std::max(log2 * 0.33333334f, -127.0f);
    const float k = std::floor(third);
    const float g = third - k;
    const uint32_t powerBits = uint32_t(int32_t(k) + 127) << 23;
    float power;
    std::memcpy(&power, &powerBits, sizeof(power));
    return (1.0f + 0.6822701f * g + 0.31772992f * g * g) * power;
}

void NormalizeOrX(float d[3])
{
    const float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(squared > 1e-30f))
    {
        d[0] = 1;
        d[1] = d[2] = 0;
        return;
    }
    const float length = std::sqrt(squared);
    for (int k = 0; k < 3; ++k)
        d[k] /= length;
}

// The turn that takes +z onto the system's direction, as the scene turns the emitter.
void TurnToDirection(const double direction[3], const float in[3], double out[3])
{
    const double axis[2] = {-direction[1], direction[0]};
    const double axisLength = std::hypot(axis[0], axis[1]);
    if (axisLength <= 1e-12)
    {
        const double sign = direction[2] < 0.0 ? -1.0 : 1.0;
        out[0] = sign * in[0];
        out[1] = in[1];
        out[2] = sign * in[2];
        return;
    }
    const double k[3] = {axis[0] / axisLength, axis[1] / axisLength, 0.0};
    const double angle = std::atan2(axisLength, direction[2]);
    const double c = std::cos(angle), s = std::sin(angle);
    const double v[3] = {in[0], in[1], in[2]};
    const double dot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const double cross[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    for (int a = 0; a < 3; ++a)
        out[a] = v[a] * c + cross[a] * s + k[a] * dot * (1.0 - c);
}

// The arc's loop positions (turns) after and before the update, and the emission's timing: new
// particle k left the fraction clamp((k + offset) × step, 0, 1) of the step before its end.
struct ModelArcTiming
{
    float position = 0, previous = 0;
    float offset = 0, step = 0;
};

// The angle along the arc of the cone's particle number k of an emission, by the arc's mode; a
// random mode draws `u` (1 − u along the arc).
float ArcAngle(const ModelSystem& system, const ModelArcTiming& timing, size_t k, size_t emitted, float u)
{
    const float twoPi = 6.2831855f;
    const float arc = system.coneArc / 360.0f * twoPi;
    const float spread = system.coneArcSpread * arc;
    const auto quantise = [spread](float v) { return spread > 0.0f ? std::floor(v / spread) * spread : v; };
    if (system.coneArcMode == 0)
    {
        if (!(spread > 0.0f))
            return (1.0f - u) * arc;
        const float whole = std::ceil(arc / spread) * spread;
        return std::floor((1.0f - u) * whole / spread) * spread;
    }
    if (system.coneArcMode == 3)
    {
        const size_t n = emitted == 1 ? 1 : system.coneArc == 360.0f ? emitted : emitted - 1;
        return quantise(float(k) * (1.0f / float(n)) * arc);
    }
    const float t = std::min(1.0f, std::max(0.0f, (float(k) + timing.offset) * timing.step));
    const float now = twoPi * timing.position, before = twoPi * timing.previous;
    const float v = quantise(now + t * (before - now));
    if (system.coneArcMode == 1)
    {
        const float wrapped = v - std::trunc(v / arc) * arc;
        return wrapped < 0.0f ? wrapped + arc : wrapped;
    }
    const float x = v * (1.0f / arc);
    float f = std::fabs(x - std::trunc(x / 2.0f) * 2.0f);
    if (f >= 1.0f)
        f = 2.0f - f - 0.000001f;
    return (f - std::floor(f)) * arc;
}

// One group of four new particles placed by the shape: offsets and unit directions in the
// emitter's frame. `first` is the number within the emission of lane 0's particle, `emitted` the
// emission's count. The shape's own four-lane stream advances as every lane draws, live or not.
void PlaceShapeGroup(const ModelSystem& system, ModelRandom shapeLanes[4], size_t first, size_t emitted, float offsets[4][3],
    float directions[4][3], const ModelArcTiming& timing = {})
{
    const auto draw = [&](float out[4]) {
        for (int lane = 0; lane < 4; ++lane)
            out[lane] = shapeLanes[lane].NextFloat();
    };
    const float twoPi = 6.2831855f;
    if (system.shape == ModelSystem::kCone)
    {
        // Along the arc by its mode; the thickness bounds the disc's squared radius from below.
        const float inner = std::max(1.0f - system.coneThickness, 0.01f);
        const float angle = system.coneAngle / 360.0f * twoPi;
        const float sinA = ShapeSin(angle), cosA = ShapeCos(angle);
        float along[4] = {}, radial[4];
        if (system.coneArcMode == 0)
            draw(along);
        draw(radial);
        for (int lane = 0; lane < 4; ++lane)
        {
            const float theta = ArcAngle(system, timing, first + size_t(lane), emitted, along[lane]);
            const float rho = std::sqrt(radial[lane] * inner + (1.0f - radial[lane]));
            const float c[2] = {rho * ShapeCos(theta), rho * ShapeSin(theta)};
            const float p[3] = {system.coneRadius * c[0], system.coneRadius * c[1], 0.0f};
            float d[3] = {c[0] * sinA, c[1] * sinA, cosA};
            NormalizeOrX(d);
            std::copy_n(p, 3, offsets[lane]);
            std::copy_n(d, 3, directions[lane]);
        }
        return;
    }
    if (system.shape == ModelSystem::kSphere || system.shape == ModelSystem::kHemisphere)
    {
        // A point of the shell between the inner fraction of the volume and the surface, leaving outwards.
        const float inner = std::max(1.0f - system.sphereThickness, 0.01f);
        float u[4], v[4], w[4];
        draw(u);
        draw(v);
        draw(w);
        for (int lane = 0; lane < 4; ++lane)
        {
            const float z = 1.0f - 2.0f * u[lane];
            const float phi = (1.0f - v[lane]) * twoPi;
            const float s = std::sqrt(1.0f - z * z);
            const float radius = ShapeCubeRoot(w[lane] * inner + (1.0f - w[lane]) * 1.0f);
            float p[3] = {ShapeCos(phi) * s * radius * system.sphereRadius, ShapeSin(phi) * s * radius * system.sphereRadius,
                z * radius * system.sphereRadius};
            if (system.shape == ModelSystem::kHemisphere)
                p[2] = std::fabs(p[2]);
            float d[3] = {p[0], p[1], p[2]};
            NormalizeOrX(d);
            std::copy_n(p, 3, offsets[lane]);
            std::copy_n(d, 3, directions[lane]);
        }
        return;
    }
    // Box shell: a point of the unit box pushed onto a face chosen at random (0 x, 1 y, 2 z),
    // then each coordinate scaled into the face's thickness.
    float u[3][4], g[3][4];
    for (auto& column : u)
        draw(column);
    uint32_t face[4];
    for (int lane = 0; lane < 4; ++lane)
        face[lane] = shapeLanes[lane].Next() % 3u;
    for (auto& column : g)
        draw(column);
    float v1[4], v2[4];
    if (system.randomDirection > 0.0f)
    {
        draw(v1);
        draw(v2);
    }
    for (int lane = 0; lane < 4; ++lane)
    {
        float p[3] = {0.5f - u[2][lane], 0.5f - u[1][lane], 0.5f - u[0][lane]};
        p[face[lane]] = std::signbit(p[face[lane]]) ? -0.5f : 0.5f;
        for (int a = 0; a < 3; ++a)
            p[a] *= g[a][lane] * (1.0f - system.boxThickness[a]) + (1.0f - g[a][lane]);
        float d[3] = {0.0f, 0.0f, 1.0f};
        if (system.randomDirection > 0.0f)
        {
            const float z = 1.0f - 2.0f * v1[lane];
            const float phi = (1.0f - v2[lane]) * twoPi;
            const float s = std::sqrt(1.0f - z * z);
            const float random[3] = {ShapeCos(phi) * s, ShapeSin(phi) * s, z};
            for (int a = 0; a < 3; ++a)
                d[a] += system.randomDirection * (random[a] - d[a]);
        }
        // The shape's scale sizes the box and bends the directions, which are made unit again.
        for (int a = 0; a < 3; ++a)
        {
            p[a] *= system.boxScale[a];
            d[a] *= system.boxScale[a];
        }
        NormalizeOrX(d);
        std::copy_n(p, 3, offsets[lane]);
        std::copy_n(d, 3, directions[lane]);
    }
}

struct ModelParticle
{
    double position[3];
    double velocity[3];
    double size;
    double sizeY;
    double rotation;
    // About x and y, with 3D rotation.
    double rotationX, rotationY;
    uint8_t color[4];
};

uint8_t ToByte(float channel)
{
    return uint8_t(std::min(1.0f, std::max(0.0f, channel)) * 255.0f + 0.5f);
}

// A blend gradient of two keys at times 0 and 1 (as 16-bit fractions, 0 and 65535) at time t, in 8 bits.
void GradientBytes(const float from[4], const float to[4], float t, uint8_t out[4])
{
    const float at = std::min(65535.0f, std::max(0.0f, t * 65535.0f));
    const float f = std::min(1.0f, at / std::max(65535.0f, 0.000001f));
    for (int c = 0; c < 3; ++c)
        out[c] = ToByte(from[c] + (to[c] - from[c]) * f);
    out[3] = 255;
}

// One firing's count: a constant one draws nothing, a random one a whole word of the emission
// generator.
int ModelBurstCount(ModelRandom& emission, const ModelBurst& burst)
{
    if (burst.most < 0)
        return burst.count;
    const uint32_t lo = uint32_t(std::min(burst.count, burst.most)), hi = uint32_t(std::max(burst.count, burst.most)) + 1u;
    return int(lo + emission.Next() % (hi - lo));
}

// A blend gradient of any keys at time t, in 8 bits: times in sixty-five-thousandths, each
// channel between the keys around the time (clamped to the first and last), in single precision.
void KeyedGradientBytes(const std::vector<std::array<float, 4>>& colorKeys, const std::vector<std::array<float, 2>>& alphaKeys, float t,
    uint8_t out[4])
{
    const float at = t * 65535.0f;
    const auto blend = [at](const auto& keys, int channel) {
        const auto time = [&keys](size_t k) { return float(std::lround(double(keys[k][0]) * 65535.0)); };
        const float clamped = std::min(std::max(at, time(0)), time(keys.size() - 1));
        size_t i = 1;
        while (i + 1 < keys.size() && !(clamped <= time(i)))
            ++i;
        const float f = std::min((clamped - time(i - 1)) / std::max(time(i) - time(i - 1), 1e-6f), 1.0f);
        return keys[i - 1][size_t(channel)] + (keys[i][size_t(channel)] - keys[i - 1][size_t(channel)]) * f;
    };
    for (int c = 0; c < 3; ++c)
        out[c] = ToByte(blend(colorKeys, c + 1));
    out[3] = ToByte(blend(alphaKeys, 1));
}

// The bursts of the window [t0, t1): first firings in [t0, t1), one repeat at most in (t0, t1]
// (none when `repeats` is off).
int ModelBursts(const ModelSystem& system, ModelRandom& emission, bool repeats, float t0, float t1)
{
    int sum = 0;
    for (const ModelBurst& burst : system.bursts)
    {
        if (t0 <= burst.time && burst.time < t1)
        {
            sum += ModelBurstCount(emission, burst);
            continue;
        }
        if (!repeats || burst.cycles == 1 || !(burst.time < t0))
            continue;
        const float f = (t0 - burst.time) / burst.interval;
        if (burst.cycles != 0 && !(float(burst.cycles - 1) > f))
            continue;
        if (int32_t((t1 - burst.time) / burst.interval) > int32_t(f))
            sum += ModelBurstCount(emission, burst);
    }
    return sum;
}

// The system's storage after the updates, in storage order.
std::vector<ModelParticle> SimulateModel(const ModelSystem& system, const double gravity[3], const std::vector<ModelWind>& winds = {})
{
    const float step = 1.0f / 60.0f;
    ModelRandom emission(system.seed);
    ModelRandom lanes[4] = {ModelRandom(system.seed), ModelRandom(system.seed + 367u), ModelRandom(system.seed + 734u),
        ModelRandom(system.seed + 1101u)};
    ModelRandom shapeLanes[4] = {ModelRandom(system.seed), ModelRandom(system.seed + 367u), ModelRandom(system.seed + 734u),
        ModelRandom(system.seed + 1101u)};
    float accumulator = 0.0f;
    float spacing = 0.0f;
    float time = 0.0f;
    std::vector<ModelParticle> particles;
    std::vector<uint32_t> seeds;
    // Each particle's velocity over lifetime turned into the world: its draws fixed by its seed.
    std::vector<std::array<double, 3>> moduleVelocities;
    std::vector<int> stepsLived;
    std::vector<double> lifetimes;
    // The age as the system keeps it, in per cent of the lifetime in single precision: it decides
    // the step a particle dies in.
    std::vector<float> agePercents, inverseLifetimes;
    const auto speedFraction = [](const double range[2], const ModelParticle& p, const std::array<double, 3>& module) {
        double squared = 0;
        for (int a = 0; a < 3; ++a)
            squared += (p.velocity[a] + module[size_t(a)]) * (p.velocity[a] + module[size_t(a)]);
        return std::min(1.0, std::max(0.0, (std::sqrt(squared) - range[0]) / (range[1] - range[0])));
    };
    // The rate that the rotation modules give the particle's angle, turned as its start rotation is.
    const auto angularVelocity = [&](size_t i) {
        const double sign = 0.0 < ParticleValue(seeds[i], kModelRotationSignKey) ? 1.0 : -1.0;
        double rate = 0;
        if (system.rotationOverLifetime)
            rate += system.rotationCurve.Evaluate(0, ParticleValue(seeds[i], kModelRotationKey));
        if (system.rotationBySpeed)
            rate += system.rotationBySpeedCurve.Evaluate(speedFraction(system.rotationBySpeedRange, particles[i], moduleVelocities[i]),
                ParticleValue(seeds[i], kModelRotationBySpeedKey));
        return rate * sign;
    };
    const auto moduleVelocity = [&](uint32_t seed) {
        std::array<double, 3> world = {0, 0, 0};
        if (!system.velocityOverLifetime)
            return world;
        ModelRandom draws(seed + kModelVelocityKey);
        const float rz = draws.NextFloat(), ry = draws.NextFloat(), rx = draws.NextFloat();
        const float local[3] = {float(system.velocityX.Evaluate(0, rx)), float(system.velocityY.Evaluate(0, ry)),
            float(system.velocityZ.Evaluate(0, rz))};
        TurnToDirection(system.direction, local, world.data());
        return world;
    };
    // The modifier's change of velocity over `dt` at normalized time t for the particle of that seed.
    const auto fall = [&](double t, uint32_t seed, double dt, double* velocity) {
        const bool random = system.gravity.mode == ModelCurve::kCurves || system.gravity.mode == ModelCurve::kConstants;
        const double m = system.gravity.Evaluate(t, random ? ParticleValue(seed, kModelGravityKey) : 1.0);
        if (system.gravity.mode == ModelCurve::kConstant && m == 0.0)
            return;
        for (int k = 0; k < 3; ++k)
            velocity[k] += gravity[k] * m * dt;
    };
    ModelRandom offsets(system.seed);
    double noiseOffset[3];
    for (double& o : noiseOffset)
        o = double(100.0f * offsets.NextFloat());
    std::vector<std::array<double, 3>> lifetimeVelocities;
    // The noise each particle saw last, which sizes it at the end of the update.
    std::vector<std::array<double, 3>> noiseVectors;
    ModelArcTiming arcTiming;
    // The field scrolls only in steps that have particles to push.
    float scroll = 0.0f;
    // The emitter where the scene puts it for the update, and its velocity as the system measures it
    // (none in the first update), in single precision.
    float emitterAt[3], emitterBefore[3], emitterVelocity[3] = {};
    for (int a = 0; a < 3; ++a)
        emitterAt[a] = float(system.position[a]);
    for (int update = 0; update < kModelUpdates; ++update)
    {
        for (int a = 0; a < 3; ++a)
        {
            emitterBefore[a] = emitterAt[a];
            emitterAt[a] = float(system.position[a] + system.move[a] * update * double(step));
            emitterVelocity[a] = update == 0 ? 0.0f : (emitterAt[a] - emitterBefore[a]) / step;
        }
        const float previous = time;
        time += step;
        // The cycle wraps (strictly past its end) once at most per step.
        if (time > system.duration)
            time -= system.duration;
        const double now = double(time) / system.duration;
        if (system.noise && !particles.empty())
            scroll += float(system.noiseScroll) * step;
        // One particle's step of `dt`: the module chain, then the motion. A particle born in this
        // update takes it over its own age, with the field's scroll held.
        const auto stepParticle = [&](size_t i, float dt, bool newborn) {
            fall(now, seeds[i], dt, particles[i].velocity);
            if (system.force)
            {
                // The normalized age as the storage keeps it: a particle born inside a step is older by its share.
                const double age = agePercents[i] * 0.01f;
                const double force[3] = {system.forceX.Evaluate(age, 1), system.forceY.Evaluate(age, 1), system.forceZ.Evaluate(age, 1)};
                for (int k = 0; k < 3; ++k)
                    particles[i].velocity[k] += force[k] * dt;
            }
            if (system.externalForces >= 0)
            {
                // The zones' strengths at the update's time, in single precision.
                const float windTime = float(double(update + 1) * double(step));
                for (const ModelWind& wind : winds)
                {
                    const float a = float(kModelPi) * windTime * wind.frequency;
                    const float strength = ((std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)) * 0.333f * wind.pulse + 1.0f) * wind.main;
                    const double push = double(strength) * system.externalForces * dt;
                    double* v = particles[i].velocity;
                    if (!wind.radial)
                    {
                        const double pitch = wind.pitch * kModelPi / 180.0, yaw = wind.yaw * kModelPi / 180.0;
                        const double along[3] = {std::cos(pitch) * std::sin(yaw), -std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
                        for (int k = 0; k < 3; ++k)
                            v[k] += along[k] * push;
                        continue;
                    }
                    double d[3], r = 0;
                    for (int k = 0; k < 3; ++k)
                    {
                        d[k] = wind.position[k] - particles[i].position[k];
                        r += d[k] * d[k];
                    }
                    r = std::sqrt(r);
                    const double q = std::min(1.0, std::max(0.0, r / wind.radius));
                    for (int k = 0; k < 3; ++k)
                        v[k] += (r > 0 ? d[k] / r : 0.0) * (1.0 - q * q) * push;
                }
            }
            moduleVelocities[i] = lifetimeVelocities[i];
            if (system.inheritMode == 1)
            {
                const double share = system.inheritCurve.Evaluate(agePercents[i] * 0.01f, ParticleValue(seeds[i], kModelInheritKey));
                for (int k = 0; k < 3; ++k)
                    moduleVelocities[i][size_t(k)] += emitterVelocity[k] * share;
            }
            if (system.noise)
            {
                const std::array<double, 3> pushed = NoiseVelocity(system, noiseOffset, particles[i].position, scroll, seeds[i]);
                noiseVectors[i] = pushed;
                for (int k = 0; k < 3; ++k)
                    moduleVelocities[i][size_t(k)] += pushed[size_t(k)];
                const double turn = double(dt) * double(0.008726646f) *
                    system.noiseRotation.Evaluate(0, ParticleValue(seeds[i], kModelNoiseRotationKey));
                particles[i].rotation += pushed[2] * turn;
            }
            if (system.limit)
            {
                // On the total velocity, written back less the modules' part.
                double* v = particles[i].velocity;
                const std::array<double, 3>& a = moduleVelocities[i];
                const auto rescale = [&](double speed, double to) {
                    for (int k = 0; k < 3; ++k)
                        v[k] = (speed > 0 ? (v[k] + a[size_t(k)]) / speed * to : 0.0) - a[size_t(k)];
                };
                const auto speedOf = [&] {
                    return std::sqrt((v[0] + a[0]) * (v[0] + a[0]) + (v[1] + a[1]) * (v[1] + a[1]) + (v[2] + a[2]) * (v[2] + a[2]));
                };
                const double share = dt > 0 ? 1.0 - std::pow(1.0 - system.limitDampen, 30.0 * dt) : 0.0;
                double speed = speedOf();
                if (system.limitDampen > 0 && system.limitMagnitude < speed)
                    rescale(speed, speed + (system.limitMagnitude - speed) * share);
                speed = speedOf();
                const double radius = particles[i].size * 0.5;
                const double drag = system.limitDrag * kModelPi * radius * radius * speed * speed * dt;
                if (system.limitDrag != 0)
                    rescale(speed, std::max(0.0, speed - drag));
            }
            for (int k = 0; k < 3; ++k)
                particles[i].position[k] += (particles[i].velocity[k] + moduleVelocities[i][size_t(k)]) * dt;
            particles[i].rotation += angularVelocity(i) * dt;
            if (newborn)
            {
                agePercents[i] += 100.0f * dt * inverseLifetimes[i];
                return;
            }
            agePercents[i] = std::min(agePercents[i] + inverseLifetimes[i] * dt * 100.0f, 100.00001f);
            ++stepsLived[i];
        };
        for (size_t i = 0; i < particles.size(); ++i)
            stepParticle(i, step, false);
        // The removal: block by block of four, a block's dead lanes from the highest down, each
        // taking the last particle into its place, the block again until none of it is dead.
        const auto removeAt = [&](size_t i) {
            const size_t last = particles.size() - 1;
            particles[i] = particles[last];
            seeds[i] = seeds[last];
            moduleVelocities[i] = moduleVelocities[last];
            lifetimeVelocities[i] = lifetimeVelocities[last];
            stepsLived[i] = stepsLived[last];
            lifetimes[i] = lifetimes[last];
            agePercents[i] = agePercents[last];
            inverseLifetimes[i] = inverseLifetimes[last];
            noiseVectors[i] = noiseVectors[last];
            particles.pop_back();
            seeds.pop_back();
            moduleVelocities.pop_back();
            lifetimeVelocities.pop_back();
            stepsLived.pop_back();
            lifetimes.pop_back();
            agePercents.pop_back();
            inverseLifetimes.pop_back();
            noiseVectors.pop_back();
        };
        for (size_t block = 0; block < particles.size(); block += 4)
        {
            for (bool again = true; again;)
            {
                again = false;
                for (size_t lane = 4; lane-- > 0;)
                {
                    const size_t i = block + lane;
                    if (i < particles.size() && !(agePercents[i] <= 100.0f))
                    {
                        removeAt(i);
                        again = true;
                    }
                }
            }
        }

        // Emission over the window [previous, time]: one draw for the rate whatever it is, then the
        // firing bursts' counts in slot order; a window that wrapped is counted as its part from
        // the start of the cycle, then as what was left of the last cycle (first firings only,
        // to a hair past its end).
        const float r = emission.NextFloat();
        const float cycle = system.duration;
        const auto rateAt = [&](float u) {
            if (!system.rateCurveSet)
                return std::max(0.0f, system.rate);
            if (!(system.rateCurve.scalar > 0))
                return 0.0f;
            return std::max(0.0f, float(system.rateCurve.Evaluate(u, r)));
        };
        const float from = std::max(0.0f, previous);
        float amount;
        int bursts;
        if (from <= time)
        {
            amount = rateAt(time / cycle) * (time - from);
            bursts = ModelBursts(system, emission, true, from, time);
        }
        else
        {
            amount = rateAt(time / cycle) * time + rateAt(cycle / cycle) * (cycle - from);
            bursts = ModelBursts(system, emission, true, 0.0f, time);
            bursts += ModelBursts(system, emission, false, from, cycle + 0.0001f);
        }
        accumulator += amount;
        const uint64_t rated = uint64_t(accumulator);
        accumulator -= float(rated);
        spacing = amount >= 0.0001f ? 1.0f / amount : 1.0f;
        const size_t count = size_t(rated) + size_t(bursts);
        // The arc's loop position advances every update, before the emission reads it.
        arcTiming.previous = arcTiming.position;
        arcTiming.position += system.arcSpeed * step;
        arcTiming.offset = rated != 0 ? accumulator : 0.0f;
        arcTiming.step = rated != 0 ? spacing : 0.0f;
        const double t = double(time) / system.duration;
        for (size_t block = 0; block < count; block += 4)
        {
            float draws[4][9];
            uint32_t words[4];
            // lifetime, seed, size x [y z], rotation z [x y], colour: one draw of all four lanes each.
            int column = 0;
            const auto draw = [&](bool asWord) {
                for (int lane = 0; lane < 4; ++lane)
                {
                    const uint32_t word = lanes[lane].Next();
                    if (asWord)
                        words[lane] = word;
                    draws[lane][column] = ModelRandom::ToFloat(word);
                }
                ++column;
            };
            draw(false);  // 0 lifetime
            draw(true);   // 1 seed
            draw(false);  // 2 size x
            if (system.size3D)
            {
                draw(false);  // 3 size y
                draw(false);  // 4 size z
            }
            const int rotationColumn = column;
            draw(false);
            if (system.rotation3D)
            {
                draw(false);
                draw(false);
            }
            const int colorColumn = column;
            draw(false);
            float offsets[4][3] = {}, directions[4][3] = {};
            if (system.shape != ModelSystem::kNoShape)
                PlaceShapeGroup(system, shapeLanes, block, count, offsets, directions, arcTiming);
            for (size_t lane = 0; lane < 4 && block + lane < count; ++lane)
            {
                const size_t k = block + lane;
                ModelParticle p {};
                const uint32_t seed = words[lane];
                const double sign = 0.0 < ParticleValue(seed, kModelRotationSignKey) ? 1.0 : -1.0;
                p.size = std::max(0.0, system.size.Evaluate(t, draws[lane][2]));
                p.sizeY = system.size3D ? std::max(0.0, system.sizeY.Evaluate(t, draws[lane][3])) : p.size;
                p.rotation = sign * system.rotation.Evaluate(t, draws[lane][rotationColumn]);
                if (system.rotation3D)
                {
                    p.rotationX = sign * system.rotationX.Evaluate(t, draws[lane][rotationColumn + 1]);
                    p.rotationY = sign * system.rotationY.Evaluate(t, draws[lane][rotationColumn + 2]);
                }
                const float r = draws[lane][colorColumn];
                uint8_t lo[4], hi[4];
                for (int c = 0; c < 4; ++c)
                {
                    lo[c] = ToByte(system.minColor[c]);
                    hi[c] = ToByte(system.maxColor[c]);
                }
                if (system.twoGradients)
                {
                    GradientBytes(system.gradients[0], system.gradients[1], float(t), lo);
                    GradientBytes(system.gradients[2], system.gradients[3], float(t), hi);
                    if (!system.gradientColorKeys[0].empty())
                        KeyedGradientBytes(system.gradientColorKeys[0], system.gradientAlphaKeys[0], float(t), lo);
                    if (!system.gradientColorKeys[1].empty())
                        KeyedGradientBytes(system.gradientColorKeys[1], system.gradientAlphaKeys[1], float(t), hi);
                }
                const int step8 = int(r * 255.0f);
                for (int c = 0; c < 4; ++c)
                    p.color[c] = system.twoColors || system.twoGradients ? uint8_t((lo[c] + ((step8 * (int(hi[c]) - int(lo[c])) + 128) >> 8)) & 0xFF) : hi[c];
                const double speed = system.speed.Evaluate(t, ParticleValue(seed, kModelStartSpeedKey));
                double offset[3] = {0, 0, 0};
                if (system.shape == ModelSystem::kNoShape)
                {
                    for (int a = 0; a < 3; ++a)
                        p.velocity[a] = system.direction[a] * speed;
                }
                else
                {
                    double along[3];
                    TurnToDirection(system.direction, directions[lane], along);
                    TurnToDirection(system.direction, offsets[lane], offset);
                    for (int a = 0; a < 3; ++a)
                        p.velocity[a] = along[a] * speed;
                }
                if (system.inheritMode == 0)
                {
                    const double share = system.inheritCurve.Evaluate(0, ParticleValue(seed, kModelInheritKey));
                    for (int a = 0; a < 3; ++a)
                        p.velocity[a] += emitterVelocity[a] * share;
                }
                // Rate particles spread back over the step, the newest first; burst ones at its end.
                // Each starts where the emitter was when it left.
                const float fraction = k < rated ? std::min(1.0f, std::max(0.0f, (float(k) + accumulator) * spacing)) : 0.0f;
                const float age = step * fraction;
                for (int a = 0; a < 3; ++a)
                    p.position[a] = emitterAt[a] - emitterVelocity[a] * age + offset[a];
                particles.push_back(p);
                seeds.push_back(seed);
                moduleVelocities.push_back(moduleVelocity(seed));
                lifetimeVelocities.push_back(moduleVelocity(seed));
                noiseVectors.push_back(system.noise ? NoiseVelocity(system, noiseOffset, p.position, scroll, seed) : std::array<double, 3> {});
                stepsLived.push_back(0);
                lifetimes.push_back(system.lifetime.Evaluate(t, draws[lane][0]));
                inverseLifetimes.push_back(1.0f / float(lifetimes.back()));
                agePercents.push_back(0.0f);
                stepParticle(particles.size() - 1, age, true);
            }
        }
    }
    const ModelColorForm lifetimeForm = BuildColorForm(system.lifetimeKeys, system.lifetimeColor == 2);
    const ModelColorForm speedForm = BuildColorForm(system.speedKeys, system.speedColor == 2);
    // The size chain at the end of the update: over the normalized age, then by speed.
    for (size_t i = 0; i < particles.size(); ++i)
    {
        ModelParticle& p = particles[i];
        double factor = 1;
        if (system.sizeOverLifetime)
            factor *= std::max(0.0, system.sizeCurve.Evaluate(stepsLived[i] * double(step) / lifetimes[i], ParticleValue(seeds[i], kModelSizeKey)));
        if (system.sizeBySpeed)
            factor *= std::max(0.0, system.sizeBySpeedCurve.Evaluate(speedFraction(system.sizeBySpeedRange, p, moduleVelocities[i]),
                ParticleValue(seeds[i], kModelSizeBySpeedKey)));
        p.size *= factor;
        p.sizeY *= factor;
        // The noise's x component sizes a particle of one size (the amount drawn once for its axes).
        if (system.noise && system.noiseSize.scalar > 0)
        {
            const double amount = system.noiseSize.Evaluate(0, ParticleValue(seeds[i], kModelNoiseSizeKey));
            p.size *= std::max(0.0, amount * 0.5 * noiseVectors[i][0] + 1.0);
            p.sizeY = p.size;
        }
        // The colours the renderer draws: the start colour times the modules' colours in 8 bits.
        uint8_t tint[4];
        if (system.lifetimeColor != 0)
        {
            LookUpColorForm(lifetimeForm, system.lifetimeColor == 2, agePercents[i] * 0.01f, tint);
            for (int c = 0; c < 4; ++c)
                p.color[c] = ModelColorProduct(p.color[c], tint[c]);
        }
        if (system.speedColor != 0)
        {
            float total[3];
            for (int k = 0; k < 3; ++k)
                total[k] = float(p.velocity[k]) + float(moduleVelocities[i][size_t(k)]);
            const float speed = std::sqrt((total[0] * total[0] + total[1] * total[1]) + total[2] * total[2]);
            const float scale = 1.0f / (system.colorBySpeedRange[1] - system.colorBySpeedRange[0]);
            const float offset = -system.colorBySpeedRange[0] * scale;
            LookUpColorForm(speedForm, system.speedColor == 2, std::min(1.0f, std::max(0.0f, speed * scale + offset)), tint);
            for (int c = 0; c < 4; ++c)
                p.color[c] = ModelColorProduct(p.color[c], tint[c]);
        }
    }
    return particles;
}

// The scene: three systems apart on the screen, of start values random between two constants and
// between two curves, curves and constants, random colours between two colours and between two
// gradients, 3D sizes and rotations,
// the modifier 0.5 of the physics gravity, rate 40 and three bursts with repeats.
std::vector<ModelSystem> ModelSystems()
{
    std::vector<ModelSystem> systems(3);
    ModelSystem& a = systems[0];
    a.name = "Constants";
    a.seed = 1234;
    std::copy_n(std::begin({-12.0, 6.0, 0.0}), 3, a.position);
    std::copy_n(std::begin({1.0, 0.0, 0.0}), 3, a.direction);
    a.lifetime = Constants(2, 4);
    a.speed = Constants(3, 5);
    a.size = Constants(0.3, 0.6);
    a.rotation = Constants(0, 3);
    a.twoColors = true;
    std::copy_n(std::begin({1.0f, 0.2f, 0.0f, 1.0f}), 4, a.minColor);
    std::copy_n(std::begin({0.2f, 0.6f, 1.0f, 1.0f}), 4, a.maxColor);
    a.gravity = Constant(0.5);
    a.rate = 40;
    // Times off the steps' ends, so that no window starts on a firing by rounding alone.
    a.bursts = {{0.105f, 6, 3, 0.255f}, {0.32f, 4, 2, 0.31f}, {0.61f, 3, 0, 0.17f}};

    ModelSystem& b = systems[1];
    b.name = "Curves";
    b.seed = 77;
    std::copy_n(std::begin({2.0, 6.0, 0.0}), 3, b.position);
    std::copy_n(std::begin({0.6, -0.8, 0.0}), 3, b.direction);
    b.duration = 2.0f;
    b.lifetime = Curve(4, {{0, 0.5}, {1, 1}});
    b.speed = Curves(4, {{0, 0.5}, {1, 1}}, {{0, 1}, {1, 0.75}});
    b.size = Curve(0.5, {{0, 0.4}, {1, 1}});
    b.rotation = Curves(2, {{0, 0}, {1, 1}}, {{0, 1}, {1, -1}});
    b.gravity = Curve(1, {{0, 0.25}, {1, 0.75}});
    b.rate = 30;
    // Over the cycle of 2 s the second lived: halfway along both gradients at the end.
    b.twoGradients = true;
    const float gradients[4][4] = {{1.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.4f, 1.0f, 1.0f}, {0.8f, 1.0f, 0.2f, 1.0f}};
    std::memcpy(b.gradients, gradients, sizeof(gradients));

    ModelSystem& c = systems[2];
    c.name = "ThreeD";
    c.seed = 4000000000u;
    std::copy_n(std::begin({-6.0, -8.0, 0.0}), 3, c.position);
    std::copy_n(std::begin({0.0, 1.0, 0.0}), 3, c.direction);
    c.lifetime = Constant(3);
    c.speed = Constants(4, 6);
    c.size = Constants(0.3, 0.7);
    c.size3D = true;
    c.sizeY = Constants(0.1, 0.9);
    c.sizeZ = Curve(1, {{0, 0.2}, {1, 0.4}});
    c.rotation = Curve(1.5, {{0, 1}, {1, 0.5}});
    c.rotation3D = true;
    // Random about x and y as well: the renderer and the reference turn the billboards out of the
    // view plane by them.
    c.rotationX = Constants(-0.9, 0.9);
    c.rotationY = Curves(1, {{0, -0.5}, {1, 0.3}}, {{0, 0.8}, {1, 1.2}});
    c.gravity = Constants(0.2, 0.8);
    c.twoColors = true;
    std::copy_n(std::begin({0.1f, 1.0f, 0.4f, 1.0f}), 4, c.minColor);
    std::copy_n(std::begin({1.0f, 0.3f, 0.9f, 1.0f}), 4, c.maxColor);
    c.rate = 25;

    // A cone of 25 degrees whose bursts of four spread round its rim: at rest, each burst leaves
    // at 0, 90, 180 and 270 degrees.
    ModelSystem& d = systems.emplace_back();
    d.name = "Cone";
    d.seed = 9001;
    std::copy_n(std::begin({9.0, -7.0, 0.0}), 3, d.position);
    std::copy_n(std::begin({0.0, 1.0, 0.0}), 3, d.direction);
    d.shape = ModelSystem::kCone;
    d.speed = Constant(5);
    d.size = Constant(0.4);
    std::copy_n(std::begin({1.0f, 0.9f, 0.1f, 1.0f}), 4, d.maxColor);
    d.rate = 0;
    d.bursts = {{0.05f, 4, 0, 0.2f}};

    // A box shell, scaled unevenly and with faces of some thickness, whose particles leave in
    // random directions (bent by the scale).
    ModelSystem& e = systems.emplace_back();
    e.name = "BoxShell";
    e.seed = 31337;
    std::copy_n(std::begin({11.0, 5.0, 0.0}), 3, e.position);
    std::copy_n(std::begin({0.0, 0.0, 1.0}), 3, e.direction);
    e.shape = ModelSystem::kBoxShell;
    std::copy_n(std::begin({2.0f, 1.5f, 1.0f}), 3, e.boxScale);
    std::copy_n(std::begin({0.2f, 0.0f, 0.5f}), 3, e.boxThickness);
    e.randomDirection = 1;
    e.speed = Constants(0.5, 1.5);
    e.size = Constants(0.2, 0.35);
    e.twoColors = true;
    std::copy_n(std::begin({0.2f, 1.0f, 1.0f, 1.0f}), 4, e.minColor);
    std::copy_n(std::begin({1.0f, 0.2f, 0.6f, 1.0f}), 4, e.maxColor);
    e.rate = 0;
    e.bursts = {{0.03f, 8, 0, 0.25f}};

    // A hemisphere shell of half the volume with a velocity over lifetime in the emitter's own
    // space, which the emitter's turn carries into the world.
    ModelSystem& f = systems.emplace_back();
    f.name = "Hemisphere";
    f.seed = 2468;
    std::copy_n(std::begin({-13.0, -8.0, 0.0}), 3, f.position);
    std::copy_n(std::begin({0.0, 1.0, 0.0}), 3, f.direction);
    f.shape = ModelSystem::kHemisphere;
    f.sphereRadius = 1.5f;
    f.sphereThickness = 0.5f;
    f.speed = Constant(2);
    f.velocityOverLifetime = true;
    f.velocityX = Constants(0.5, 1.5);
    f.velocityY = Constants(-1, 1);
    f.velocityZ = Constants(-2, -1);
    f.size = Constant(0.3);
    std::copy_n(std::begin({1.0f, 0.5f, 0.0f, 1.0f}), 4, f.maxColor);
    f.rate = 0;
    f.bursts = {{0.07f, 4, 0, 0.3f}};

    // A sphere shell whose particles grow and turn over their lives and by their speeds, the
    // speeds reaching past both ends of the ranges.
    ModelSystem& g = systems.emplace_back();
    g.name = "Sphere";
    g.seed = 555;
    std::copy_n(std::begin({1.5, -5.5, 0.0}), 3, g.position);
    std::copy_n(std::begin({0.0, 0.0, 1.0}), 3, g.direction);
    g.shape = ModelSystem::kSphere;
    g.sphereRadius = 1;
    g.sphereThickness = 0.3f;
    g.speed = Constants(0.5, 2.5);
    g.size = Constant(0.3);
    g.rotation = Constants(0, 1);
    g.sizeOverLifetime = true;
    g.sizeCurve = Curves(1, {{0, 0.5}, {1, 1}}, {{0, 1}, {1, 2}});
    g.rotationOverLifetime = true;
    g.rotationCurve = Constants(1, 3);
    g.sizeBySpeed = true;
    g.sizeBySpeedCurve = Curve(1, {{0, 0.5}, {1, 1.5}});
    g.sizeBySpeedRange[0] = 1;
    g.sizeBySpeedRange[1] = 2;
    g.rotationBySpeed = true;
    g.rotationBySpeedCurve = Curve(2, {{0, 0}, {1, 1}});
    g.rotationBySpeedRange[0] = 1;
    g.rotationBySpeedRange[1] = 2;
    g.twoColors = true;
    std::copy_n(std::begin({0.9f, 0.9f, 0.9f, 1.0f}), 4, g.minColor);
    std::copy_n(std::begin({0.3f, 0.3f, 1.0f, 1.0f}), 4, g.maxColor);
    g.rate = 0;
    g.bursts = {{0.04f, 8, 0, 0.2f}};
    g.noise = true;
    g.noiseStrength = 0.6;
    g.noiseFrequency = 0.5;
    g.noiseOctaves = 2;
    // A short cycle that wraps about three times, lifetimes that end within it, start values on
    // smooth curves over the cycle, a rate between two
    // curves over the cycle and bursts of random counts: one at the cycle's start repeating
    // through it, one at its very end (counted in the wrapping step), one with a single repeat,
    // and one whose last repeat of a cycle falls in a wrapping step, where repeats are not counted.
    ModelSystem& h = systems.emplace_back();
    h.name = "Cycles";
    h.seed = 8642;
    std::copy_n(std::begin({-4.0, 1.0, 0.0}), 3, h.position);
    std::copy_n(std::begin({1.0, 0.0, 0.0}), 3, h.direction);
    h.duration = 0.35f;
    h.lifetime = Constants(0.2, 0.45);
    // Smooth curves over the cycle: a size of three keys, a speed between one of four keys and
    // one of two.
    h.speed = Smooths(3, {{0, 0.6, 1}, {0.3, 1, 0}, {0.7, 0.7, -2}, {1, 0.8, 3}}, {{0, 1, -1}, {1, 1.2, 2}});
    h.size = Smooth(0.4, {{0, 0.5, 2}, {0.5, 0.9, -1}, {1, 0.3, 0}});
    h.gravity = Constant(0.5);
    h.rateCurveSet = true;
    h.rateCurve = Curves(60, {{0, 0.2}, {1, 0.5}}, {{0, 0.5}, {1, 1}});
    // Its start colour random between two gradients of four and three colour keys and three and
    // two alpha keys, which its short cycle runs through again and again.
    h.twoGradients = true;
    h.gradientColorKeys[0] = {{0.0f, 1.0f, 0.0f, 0.0f}, {0.4f, 1.0f, 0.8f, 0.0f}, {0.6f, 0.2f, 1.0f, 0.2f}, {1.0f, 0.0f, 0.3f, 1.0f}};
    h.gradientAlphaKeys[0] = {{0.0f, 1.0f}, {0.2f, 0.4f}, {1.0f, 0.8f}};
    h.gradientColorKeys[1] = {{0.2f, 0.1f, 0.1f, 0.9f}, {0.8f, 0.9f, 0.9f, 0.1f}, {1.0f, 0.5f, 0.0f, 0.5f}};
    h.gradientAlphaKeys[1] = {{0.0f, 0.6f}, {1.0f, 1.0f}};
    h.bursts = {{0.0f, 2, 0, 0.11f, 4}, {0.35f, 3, 1, 0.1f}, {0.205f, 1, 2, 0.055f, 3}, {0.0f, 1, 0, 0.17f}};
    return systems;
}

// The second scene: shapes emitting by rate and by bursts of uneven counts along the arc's loop,
// ping-pong and quantised random modes; noise in one and two dimensions that scrolls, remaps,
// turns and sizes; a force over lifetime in world space; the velocity limit with drag; colour over
// lifetime in blend and fixed modes and colour by speed; moving emitters whose particles inherit
// their velocity; wind zones.
std::vector<ModelSystem> ModuleSystems()
{
    std::vector<ModelSystem> systems;
    const auto cone = [&systems](const char* name, uint32_t seed, double x, float arc, int mode) -> ModelSystem& {
        ModelSystem& s = systems.emplace_back();
        s.name = name;
        s.seed = seed;
        std::copy_n(std::begin({x, 6.0, 0.0}), 3, s.position);
        std::copy_n(std::begin({0.0, 1.0, 0.0}), 3, s.direction);
        s.shape = ModelSystem::kCone;
        s.coneAngle = 20;
        s.coneRadius = 1.5f;
        s.coneThickness = 0.5f;
        s.coneArc = arc;
        s.coneArcMode = mode;
        s.speed = Constant(3);
        s.size = Constant(0.3);
        return s;
    };
    // Rate emission alone: every particle's place on the arc lies between the update's two loop positions.
    ModelSystem& a = cone("ConeLoop", 2024, -10.0, 270, 1);
    a.arcSpeed = 0.7f;
    a.rate = 23;
    std::copy_n(std::begin({1.0f, 0.4f, 0.4f, 1.0f}), 4, a.maxColor);
    // A quantised ping-pong, a rate and bursts in the same emissions.
    ModelSystem& b = cone("ConePingPong", 86, -3.5, 300, 2);
    b.arcSpeed = 1.3f;
    b.coneArcSpread = 0.1f;
    b.rate = 31;
    b.bursts = {{0.52f, 3, 1, 0.1f}};
    std::copy_n(std::begin({0.4f, 1.0f, 0.4f, 1.0f}), 4, b.maxColor);
    // Random places rounded to quarter turns; counts that leave groups of four part-filled.
    ModelSystem& c = cone("ConeRandom", 7, 3.5, 360, 0);
    c.coneArcSpread = 0.25f;
    c.rate = 19;
    c.bursts = {{0.3f, 6, 2, 0.35f}};
    std::copy_n(std::begin({0.4f, 0.6f, 1.0f, 1.0f}), 4, c.maxColor);

    const auto noisy = [&systems](const char* name, uint32_t seed, double x, int quality) -> ModelSystem& {
        ModelSystem& s = systems.emplace_back();
        s.name = name;
        s.seed = seed;
        std::copy_n(std::begin({x, -5.0, 0.0}), 3, s.position);
        std::copy_n(std::begin({0.0, 0.0, 1.0}), 3, s.direction);
        s.shape = ModelSystem::kSphere;
        s.sphereRadius = 1;
        s.sphereThickness = 0.5f;
        s.speed = Constants(0.5, 1.5);
        s.size = Constant(0.3);
        s.rotation = Constants(0, 1);
        s.rate = 0;
        s.noise = true;
        s.noiseStrength = 0.8;
        s.noiseFrequency = 0.7;
        s.noiseQuality = quality;
        return s;
    };
    // One dimension, scrolled forwards, remapped through a bent curve, turning and sizing by constants.
    ModelSystem& d = noisy("NoiseOne", 3141, -10.0, 0);
    d.noiseScroll = 0.8;
    d.noiseRemap = true;
    d.noiseRemapCurve = Curve(1, {{0, -1}, {0.5, 0.3}, {1, 1}});
    d.noiseRotation = Constants(5, 15);
    d.noiseSize = Constant(0.6);
    d.bursts = {{0.05f, 8, 0, 0.3f}};
    d.rate = 10;
    std::copy_n(std::begin({1.0f, 1.0f, 0.3f, 1.0f}), 4, d.maxColor);
    // Two dimensions of three octaves, scrolled backwards, with separate axes (random strengths
    // drawn z first, x last) remapped each by its own curve; the noise sizes what size over
    // lifetime wrote.
    ModelSystem& e = noisy("NoiseTwo", 2718, 0.0, 1);
    e.noiseSeparate = true;
    e.noiseStrengthX = Constants(0.6, 1.0);
    e.noiseStrengthY = Constant(0.5);
    e.noiseStrengthZ = Constants(0.9, 1.3);
    e.noiseRemap = true;
    e.noiseRemapCurve = Curve(1, {{0, -1}, {1, 1}});
    e.noiseRemapY = Curve(0.8, {{0, -1}, {0.5, 0.5}, {1, 1}});
    e.noiseRemapZ = Curve(1, {{0, 1}, {1, -1}});
    e.noiseOctaves = 3;
    e.noiseScroll = -0.5;
    e.noiseRotation = Constant(45);
    e.noiseSize = Constants(0.2, 0.8);
    e.sizeOverLifetime = true;
    e.sizeCurve = Curve(1, {{0, 0.5}, {1, 1.5}});
    e.bursts = {{0.1f, 6, 0, 0.25f}};
    std::copy_n(std::begin({1.0f, 0.4f, 1.0f, 1.0f}), 4, e.maxColor);

    // Force over lifetime in world space: a steady push along x and one along y that grows with age.
    ModelSystem& f = systems.emplace_back();
    f.name = "Force";
    f.seed = 99;
    std::copy_n(std::begin({9.0, -8.0, 0.0}), 3, f.position);
    std::copy_n(std::begin({0.0, 1.0, 0.0}), 3, f.direction);
    f.lifetime = Constants(2, 3);
    f.speed = Constants(1, 4);
    f.size = Constant(0.3);
    f.rate = 9;
    f.bursts = {{0.02f, 5, 0, 0.15f}};
    f.force = true;
    f.forceX = Curve(0.8, {{0, 1}, {1, 1}});
    f.forceY = Curve(-3, {{0, 0}, {1, 1}});
    f.forceZ = Curve(1, {{0, 0}, {1, 0.5}});
    std::copy_n(std::begin({0.3f, 1.0f, 1.0f, 1.0f}), 4, f.maxColor);

    // Fast particles held to a speed of 2 (dampen 0.3) and slowed by drag, coloured over their
    // lives by a blend of three keys.
    ModelSystem& g = systems.emplace_back();
    g.name = "Limited";
    g.seed = 4242;
    std::copy_n(std::begin({-10.0, 0.5, 0.0}), 3, g.position);
    std::copy_n(std::begin({0.6, 0.8, 0.0}), 3, g.direction);
    g.lifetime = Constants(1.5, 2.5);
    g.speed = Constants(1, 6);
    g.size = Constant(0.3);
    g.rate = 12;
    g.bursts = {{0.03f, 6, 0, 0.2f}};
    g.limit = true;
    g.limitMagnitude = 2;
    g.limitDampen = 0.3;
    g.limitDrag = 0.8;
    std::copy_n(std::begin({0.8f, 0.9f, 0.6f, 1.0f}), 4, g.maxColor);
    g.lifetimeColor = 1;
    g.lifetimeKeys = {{0.0f, {1.0f, 0.2f, 0.2f}}, {0.4f, {0.2f, 1.0f, 0.2f}}, {1.0f, {0.2f, 0.2f, 1.0f}}};

    // Coloured over their lives by a fixed gradient and by their speeds, which gravity changes.
    ModelSystem& h = systems.emplace_back();
    h.name = "Tinted";
    h.seed = 1717;
    std::copy_n(std::begin({0.0, 0.5, 0.0}), 3, h.position);
    std::copy_n(std::begin({1.0, 0.0, 0.0}), 3, h.direction);
    h.lifetime = Constants(1.2, 2);
    h.speed = Constants(0.5, 4);
    h.size = Constant(0.3);
    h.gravity = Constant(0.3);
    h.rate = 6;
    h.bursts = {{0.04f, 7, 0, 0.15f}};
    h.twoColors = true;
    std::copy_n(std::begin({0.9f, 0.6f, 0.3f, 1.0f}), 4, h.minColor);
    std::copy_n(std::begin({0.5f, 0.9f, 0.7f, 1.0f}), 4, h.maxColor);
    h.lifetimeColor = 2;
    h.lifetimeKeys = {{0.2f, {1.0f, 1.0f, 0.2f}}, {0.6f, {0.2f, 1.0f, 1.0f}}, {1.0f, {1.0f, 0.2f, 1.0f}}};
    h.speedColor = 1;
    h.colorBySpeedRange[0] = 1;
    h.colorBySpeedRange[1] = 3.5f;
    h.speedKeys = {{0.0f, {1.0f, 1.0f, 1.0f}}, {1.0f, {0.3f, 0.5f, 0.4f}}};

    // A moving emitter whose particles take a share of its velocity every step, fading with age.
    ModelSystem& m = systems.emplace_back();
    m.name = "InheritCurrent";
    m.seed = 5150;
    std::copy_n(std::begin({-6.0, 0.5, 0.0}), 3, m.position);
    std::copy_n(std::begin({0.0, 1.0, 0.0}), 3, m.direction);
    m.move[0] = 1.5;
    m.lifetime = Constants(1.5, 2.5);
    m.speed = Constants(1, 2);
    m.size = Constant(0.3);
    m.rate = 7;
    m.bursts = {{0.01f, 4, 0, 0.15f}};
    m.inheritMode = 1;
    m.inheritCurve = Curve(1, {{0, 1}, {1, 0}});
    std::copy_n(std::begin({1.0f, 0.7f, 0.2f, 1.0f}), 4, m.maxColor);
    // One moving up and left whose particles take a random share of its velocity at birth.
    ModelSystem& n = systems.emplace_back();
    n.name = "InheritInitial";
    n.seed = 6006;
    std::copy_n(std::begin({7.0, 0.5, 0.0}), 3, n.position);
    std::copy_n(std::begin({0.8, 0.6, 0.0}), 3, n.direction);
    n.move[0] = -2;
    n.move[1] = 1;
    n.speed = Constants(1, 2);
    n.size = Constant(0.3);
    n.rate = 0;
    n.bursts = {{0.01f, 4, 0, 0.15f}};
    n.inheritMode = 0;
    n.inheritCurve = Constants(0.5, 1);
    std::copy_n(std::begin({0.6f, 0.6f, 1.0f, 1.0f}), 4, n.maxColor);

    // Pushed by the scene's two wind zones, one and a half times over.
    ModelSystem& w = systems.emplace_back();
    w.name = "Windy";
    w.seed = 808;
    std::copy_n(std::begin({-6.0, -9.5, 0.0}), 3, w.position);
    std::copy_n(std::begin({0.0, 1.0, 0.0}), 3, w.direction);
    w.speed = Constants(0.5, 1.5);
    w.size = Constant(0.3);
    w.rate = 8;
    w.bursts = {{0.02f, 5, 0, 0.2f}};
    w.externalForces = 1.5;
    std::copy_n(std::begin({0.8f, 0.8f, 0.8f, 1.0f}), 4, w.maxColor);
    return systems;
}

// A directional zone blowing up and right, its strength pulsing, and a radial one pulling toward a
// point beside the system that takes them.
std::vector<ModelWind> ModuleWinds()
{
    return {{false, {0.0, 0.0, 0.0}, -60.0, 90.0, 1.0f, 0.5f, 2.0f, 20.0f}, {true, {-2.0, -9.0, 0.0}, 0.0, 0.0, 2.0f, 0.0f, 0.0f, 20.0f}};
}

const double kModelGravity[3] = {0.0, -6.0, 0.0};
const char* const kModelCamera = "pos=0 0 -20 fov=60 near=0.3 far=100";

std::string ModelTable(const std::vector<ModelSystem>& systems, const std::vector<ModelWind>& winds = {})
{
    std::ostringstream out;
    out.precision(17);
    out << "camera " << kModelCamera << "\n";
    out << "gravity " << kModelGravity[0] << " " << kModelGravity[1] << " " << kModelGravity[2] << "\n";
    for (const ModelWind& w : winds)
        out << "wind " << (w.radial ? "radial" : "directional") << " pos=" << w.position[0] << " " << w.position[1] << " " << w.position[2]
            << " rotx=" << w.pitch << " roty=" << w.yaw << " main=" << w.main << " pulse=" << w.pulse << " frequency=" << w.frequency
            << " radius=" << w.radius << "\n";
    for (const ModelSystem& s : systems)
    {
        out << "system " << s.name << " seed=" << s.seed << " pos=" << s.position[0] << " " << s.position[1] << " " << s.position[2]
            << " dir=" << s.direction[0] << " " << s.direction[1] << " " << s.direction[2] << "\n";
        out << "  duration " << s.duration << "\n";
        out << "  lifetime " << s.lifetime.Text() << "\n  speed " << s.speed.Text() << "\n  size " << s.size.Text() << "\n";
        out << "  sizeY " << s.sizeY.Text() << "\n  sizeZ " << s.sizeZ.Text() << "\n  rotation " << s.rotation.Text() << "\n";
        out << "  rotationX " << s.rotationX.Text() << "\n  rotationY " << s.rotationY.Text() << "\n";
        out << "  gravity " << s.gravity.Text() << "\n  rate " << (s.rateCurveSet ? s.rateCurve.Text() : Constant(s.rate).Text()) << "\n";
        if (s.size3D)
            out << "  size3D\n";
        if (s.rotation3D)
            out << "  rotation3D\n";
        if (s.twoGradients)
        {
            out << "  color gradients";
            for (const auto& colour : s.gradients)
                for (float v : colour)
                    out << " " << v;
        }
        else
        {
            out << "  color " << (s.twoColors ? "colors" : "color");
            if (s.twoColors)
                for (float v : s.minColor)
                    out << " " << v;
            for (float v : s.maxColor)
                out << " " << v;
        }
        out << "\n";
        for (int g = 0; g < 2; ++g)
        {
            if (s.gradientColorKeys[g].empty())
                continue;
            out << "  gradient " << (g == 0 ? "lower " : "upper ") << s.gradientColorKeys[g].size() << " " << s.gradientAlphaKeys[g].size();
            for (const auto& key : s.gradientColorKeys[g])
                out << " " << key[0] << " " << key[1] << " " << key[2] << " " << key[3];
            for (const auto& key : s.gradientAlphaKeys[g])
                out << " " << key[0] << " " << key[1];
            out << "\n";
        }
        if (s.shape == ModelSystem::kCone)
            out << "  shape cone " << s.coneAngle << " " << s.coneRadius << " " << s.coneThickness << " " << s.coneArc << " "
                << s.coneArcMode << "\n";
        if (s.shape == ModelSystem::kBoxShell)
            out << "  shape boxshell " << s.boxScale[0] << " " << s.boxScale[1] << " " << s.boxScale[2] << " " << s.boxThickness[0]
                << " " << s.boxThickness[1] << " " << s.boxThickness[2] << "\n";
        if (s.shape == ModelSystem::kSphere || s.shape == ModelSystem::kHemisphere)
            out << "  shape " << (s.shape == ModelSystem::kSphere ? "sphere " : "hemisphere ") << s.sphereRadius << " "
                << s.sphereThickness << "\n";
        if (s.velocityOverLifetime)
            out << "  velocityX " << s.velocityX.Text() << "\n  velocityY " << s.velocityY.Text() << "\n  velocityZ "
                << s.velocityZ.Text() << "\n";
        if (s.sizeOverLifetime)
            out << "  sizeOverLifetime " << s.sizeCurve.Text() << "\n";
        if (s.rotationOverLifetime)
            out << "  rotationOverLifetime " << s.rotationCurve.Text() << "\n";
        if (s.sizeBySpeed)
            out << "  sizeBySpeed " << s.sizeBySpeedCurve.Text() << "\n  sizeBySpeedRange " << s.sizeBySpeedRange[0] << " "
                << s.sizeBySpeedRange[1] << "\n";
        if (s.rotationBySpeed)
            out << "  rotationBySpeed " << s.rotationBySpeedCurve.Text() << "\n  rotationBySpeedRange " << s.rotationBySpeedRange[0]
                << " " << s.rotationBySpeedRange[1] << "\n";
        if (s.noise)
        {
            out << "  noise " << s.noiseStrength << " " << s.noiseFrequency << " " << s.noiseOctaves << " " << s.noiseQuality << "\n";
            out << "  noiseScroll " << Constant(s.noiseScroll).Text() << "\n  noiseRotation " << s.noiseRotation.Text()
                << "\n  noiseSize " << s.noiseSize.Text() << "\n";
            if (s.noiseRemap)
                out << "  noiseRemap " << s.noiseRemapCurve.Text() << "\n";
            if (s.noiseSeparate)
                out << "  noiseStrengthX " << s.noiseStrengthX.Text() << "\n  noiseStrengthY " << s.noiseStrengthY.Text()
                    << "\n  noiseStrengthZ " << s.noiseStrengthZ.Text() << "\n";
            if (s.noiseSeparate && s.noiseRemap)
                out << "  noiseRemapY " << s.noiseRemapY.Text() << "\n  noiseRemapZ " << s.noiseRemapZ.Text() << "\n";
        }
        if (s.shape == ModelSystem::kCone)
            out << "  arcSpread " << s.coneArcSpread << "\n  arcSpeed " << Constant(s.arcSpeed).Text() << "\n";
        const auto gradient = [&out](int mode, const std::vector<ModelSystem::ColorKey>& keys) {
            out << (mode == 2 ? " fixed" : " blend");
            for (const ModelSystem::ColorKey& key : keys)
                out << " " << key.time << " " << key.rgb[0] << " " << key.rgb[1] << " " << key.rgb[2];
            out << "\n";
        };
        if (s.lifetimeColor != 0)
        {
            out << "  colorOverLifetime";
            gradient(s.lifetimeColor, s.lifetimeKeys);
        }
        if (s.speedColor != 0)
        {
            out << "  colorBySpeed " << s.colorBySpeedRange[0] << " " << s.colorBySpeedRange[1];
            gradient(s.speedColor, s.speedKeys);
        }
        if (s.externalForces >= 0)
            out << "  externalForces " << s.externalForces << "\n";
        if (s.move[0] != 0 || s.move[1] != 0 || s.move[2] != 0)
            out << "  move " << s.move[0] << " " << s.move[1] << " " << s.move[2] << "\n";
        if (s.inheritMode >= 0)
            out << "  inherit " << (s.inheritMode == 0 ? "initial " : "current ") << s.inheritCurve.Text() << "\n";
        if (s.limit)
            out << "  limit " << s.limitMagnitude << " " << s.limitDampen << " " << s.limitDrag << "\n";
        if (s.force)
            out << "  forceX " << s.forceX.Text() << "\n  forceY " << s.forceY.Text() << "\n  forceZ " << s.forceZ.Text() << "\n";
        if (s.randomDirection > 0)
            out << "  randomDirection " << s.randomDirection << "\n";
        for (const ModelBurst& burst : s.bursts)
        {
            out << "  burst " << burst.time << " " << burst.count << " " << burst.cycles << " " << burst.interval;
            if (burst.most >= 0)
                out << " " << burst.most;
            out << "\n";
        }
        out << "end\n";
    }
    return out.str();
}

std::string ModelRecords(const std::vector<ModelSystem>& systems, std::vector<size_t>& counts, const std::vector<ModelWind>& winds = {})
{
    std::string out = std::string("ps camera ") + kModelCamera + "\n";
    char line[512];
    for (const ModelSystem& s : systems)
    {
        const std::vector<ModelParticle> particles = SimulateModel(s, kModelGravity, winds);
        counts.push_back(particles.size());
        for (size_t i = 0; i < particles.size(); ++i)
        {
            const ModelParticle& p = particles[i];
            std::snprintf(line, sizeof(line), "ps particle %s %zu pos=%.17g %.17g %.17g vel=%.17g %.17g %.17g size=%.17g rot=%.17g color=%d %d %d %d sizeY=%.17g",
                s.name.c_str(), i, p.position[0], p.position[1], p.position[2], p.velocity[0], p.velocity[1], p.velocity[2], p.size,
                p.rotation * 180.0 / kModelPi, p.color[0], p.color[1], p.color[2], p.color[3], p.sizeY);
            out += line;
            if (s.rotation3D)
            {
                std::snprintf(line, sizeof(line), " rot3=%.17g %.17g", p.rotationX * 180.0 / kModelPi, p.rotationY * 180.0 / kModelPi);
                out += line;
            }
            out += "\n";
        }
        std::snprintf(line, sizeof(line), "ps renderer %s count=%zu mode=Billboard lengthScale=1 velocityScale=0 shader=Test/ParticleUnlit\n",
            s.name.c_str(), particles.size());
        out += line;
    }
    return out;
}

class GfxSceneParticleTableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/QueltParticleTableXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = m_Folder + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    void ExpectHarnessMatchesModel(const std::vector<ModelSystem>& systems, const std::vector<ModelWind>& winds = {});
    std::string m_Folder;
};

std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
} // namespace

// The systems built by the engine from the model's table, on GL direct and threaded and on Vulkan,
// against the model's records and their picture.
void GfxSceneParticleTableTest::ExpectHarnessMatchesModel(const std::vector<ModelSystem>& systems, const std::vector<ModelWind>& winds)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    std::vector<size_t> counts;
    const std::string setUp = Write("setup.txt", ModelTable(systems, winds));
    const std::string expected = Write("expected.txt", ModelRecords(systems, counts, winds));
    const std::string arguments = "--size 640x480 --table " + setUp + " --particles " + expected;
    std::string directReadBack;
    ComparedImage directFrame;
    for (const char* device : {"--device glcore --threading direct", "--device glcore --threading mt", "--device vulkan --window 640x480"})
    {
        SCOPED_TRACE(device);
        const GfxSceneRun run = RunGfxScene("particles", std::string(device) + " " + arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        for (size_t s = 0; s < systems.size(); ++s)
            EXPECT_NE(run.log.find("particles: " + systems[s].name + " holds " + std::to_string(counts[s]) + " particles"), std::string::npos)
                << run.Report();
        EXPECT_NE(run.log.find("particles: the read-back equals the expected records"), std::string::npos) << run.Report();
        EXPECT_EQ(run.log.find("Physics Module is stripped"), std::string::npos) << "the physics module's gravity was not used";
        ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
        if (std::string(device).find("vulkan") != std::string::npos)
        {
            EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
            EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
            RemoveGfxSceneRun(run);
            continue;
        }
        const std::string readBack = ReadText(run.folder + "/readback.txt");
        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame));
        RemoveGfxSceneRun(run);
        if (directFrame.rgba.empty())
        {
            directFrame = frame;
            directReadBack = readBack;
            continue;
        }
        EXPECT_TRUE(frame.rgba == directFrame.rgba) << "the threaded device's frame differs from the direct one's";
        EXPECT_EQ(readBack, directReadBack);
    }
}

TEST_F(GfxSceneParticleTableTest, GLAndVulkanSystemsBuiltFromTheTableGiveTheModelsParticlesAndPicture)
{
    ExpectHarnessMatchesModel(ModelSystems());
}

TEST_F(GfxSceneParticleTableTest, ArcModesNoiseStagesForcesLimitColoursAndInheritanceGiveTheModelsParticlesAndPicture)
{
    ExpectHarnessMatchesModel(ModuleSystems(), ModuleWinds());
}

TEST_F(GfxSceneParticleTableTest, ABadTableIsRefusedWithItsLine)
{
    const std::string records = Write("expected.txt", std::string("ps camera ") + kModelCamera + "\n");
    const std::string good = std::string("camera ") + kModelCamera + "\nsystem A seed=1 pos=0 0 0 dir=0 0 1\n";
    const struct
    {
        const char* name;
        std::string table;
        const char* message;
    } rows[] = {
        {"no-camera", "system A seed=1 pos=0 0 0 dir=0 0 1\nend\n", "table line 1: the camera line comes first"},
        {"camera-clip", "camera pos=0 0 -20 fov=60 near=5 far=5\n", "table line 1: a camera is"},
        {"no-end", good, "the system A has no end line"},
        {"second-system", good + "end\nsystem A seed=2 pos=0 0 0 dir=0 0 1\nend\n", "table line 4: a second system A"},
        {"not-unit", std::string("camera ") + kModelCamera + "\nsystem A seed=1 pos=0 0 0 dir=0 0 2\nend\n",
            "table line 2: a seed is a whole number below 2^32 and a direction has unit length"},
        {"seed-too-large", std::string("camera ") + kModelCamera + "\nsystem A seed=4294967296 pos=0 0 0 dir=0 0 1\nend\n",
            "table line 2: a seed is a whole number"},
        {"not-a-number", good + "lifetime constant nan\nend\n", "table line 3: a value is lifetime"},
        {"huge", good + "speed constants 1 1e300\nend\n", "table line 3: a value is speed"},
        {"one-key", good + "size curve 1 0 1\nend\n", "table line 3: a value is size"},
        {"keys-out-of-order", good + "size curve 1 0.5 1 0.2 2\nend\n", "table line 3: a value is size"},
        {"lower-keys-past-the-end", good + "rotation curves 1 3 0 0 1 1\nend\n", "table line 3: a value is rotation"},
        {"short-duration", good + "duration 0.05\nend\n", "table line 3: a duration is duration D of at least 0.1"},
        {"ninth-burst", good +
                "burst 0.1 1 1 0.1\nburst 0.1 1 1 0.1\nburst 0.1 1 1 0.1\nburst 0.1 1 1 0.1\nburst 0.1 1 1 0.1\nburst 0.1 1 1 0.1\n"
                "burst 0.1 1 1 0.1\nburst 0.1 1 1 0.1\nburst 0.1 1 1 0.1\nend\n",
            "table line 11: a burst is"},
        {"negative-burst", good + "burst 0.1 -3 1 0.1\nend\n", "table line 3: a burst is"},
        {"burst-most-below-count", good + "burst 0.1 3 1 0.1 2\nend\n", "table line 3: a burst is"},
        {"colour-shape", good + "color colors 1 1 1 1\nend\n", "table line 3: a colour is"},
        {"gradient-colour", good + "color gradients 1 1 1 1 1 1 1 1 1 1 1 1 1 inf 1 1\nend\n", "table line 3: two gradients are"},
        {"unknown-setting", good + "wind 1\nend\n", "table line 3: no setting wind"},
        {"noise-quality", good + "noise 1 0.5 2 3\nend\n", "table line 3: a noise is"},
        {"noise-octaves", good + "noise 1 0.5 5 2\nend\n", "table line 3: a noise is"},
        {"cone-mode", good + "shape cone 25 1 0 360 4\nend\n", "table line 3: a shape is"},
        {"cone-right-angle", good + "shape cone 90 1 0 360 3\nend\n", "table line 3: a shape is"},
        {"box-thickness", good + "shape boxshell 1 1 1 0 1.5 0\nend\n", "table line 3: a shape is"},
        {"sphere-radius", good + "shape sphere 0 0.5\nend\n", "table line 3: a shape is"},
        {"unknown-shape", good + "shape torus 1 1\nend\n", "table line 3: a shape is"},
        {"random-direction", good + "randomDirection 2\nend\n", "table line 3: a random direction is"},
        {"degenerate-speed-range", good + "sizeBySpeedRange 2 2\nend\n", "table line 3: a speed range is sizeBySpeedRange"},
        {"velocity-curve", good + "velocityX curve 1 0.5 1\nend\n", "table line 3: a value is velocityX"},
        {"arc-spread", good + "arcSpread 1.5\nend\n", "table line 3: an arc spread is arcSpread S"},
        {"force-curve", good + "forceY curves 1 2 0 0 1 1\nend\n", "table line 3: a value is forceY"},
        {"limit-dampen", good + "limit 2 1.5 0\nend\n", "table line 3: a limit is limit SPEED DAMPEN DRAG"},
        {"one-colour-key", good + "colorOverLifetime blend 0 1 1 1\nend\n", "table line 3: a colour module is"},
        {"colour-keys-out-of-order", good + "colorBySpeed 0 1 fixed 0.5 1 1 1 0.2 0 0 0\nend\n", "table line 3: a colour module is"},
        {"inherit-mode", good + "inherit always constant 1\nend\n", "table line 3: an inherited velocity is"},
        {"short-move", good + "move 1 0\nend\n", "table line 3: a move is move VX VY VZ"},
        {"external-forces", good + "externalForces\nend\n", "table line 3: external forces are externalForces MULTIPLIER"},
        {"wind-radius", std::string("camera ") + kModelCamera +
                "\nwind radial pos=0 0 0 rotx=0 roty=0 main=1 pulse=0 frequency=0 radius=0\n",
            "table line 2: a wind is"},
        {"smooth-key-short", good + "size smooth 1 0 1 0 1 2\nend\n", "table line 3: a value is size"},
        {"gradient-counts", good + "gradient upper 2 1 0 1 1 1 1 1 1 1 0 1\nend\n", "table line 3: a gradient is"},
        {"gradient-times", good + "gradient lower 2 2 0.5 1 1 1 0.2 1 1 1 0 1 1 1\nend\n", "table line 3: a gradient is"},
        {"outside-a-system", std::string("camera ") + kModelCamera + "\nrate constant 4\n", "table line 2: no setting rate outside a system"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string table = Write(std::string(row.name) + ".txt", row.table);
        const GfxSceneRun run = RunGfxScene("particles", "--device glcore --size 64x48 --table " + table + " --particles " + records);
        EXPECT_NE(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find(std::string("particles: ") + row.message), std::string::npos) << run.Report();
        RemoveGfxSceneRun(run);
    }
    const GfxSceneRun missing = RunGfxScene("particles", "--device glcore --size 64x48 --table " + m_Folder + "/none.txt --particles " + records);
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.log.find("particles: cannot read the set-up table"), std::string::npos) << missing.Report();
    RemoveGfxSceneRun(missing);
}
