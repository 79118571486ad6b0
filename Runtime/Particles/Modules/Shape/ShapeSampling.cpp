/*
 * Scalar and four-lane arithmetic for placing particles: approximations of reciprocals, sine,
 * cosine, cube root and arc tangent, and on top of them the functions that turn random draws or
 * running particle indices into positions and directions. The vector versions repeat the scalar
 * ones operation for operation, so a constant or an order of operations changed in one has to
 * change in its twin, or the two stop giving the same bits. The generator passed in moves on with
 * each draw, so the number and order of draws are part of the result for a seed.
 */
#include "Runtime/Particles/Modules/Shape/ShapeSampling.h"

#include <bit>
#include <cmath>
#include <emmintrin.h>
#include <limits>

#include "Runtime/Particles/Random/ParticleRandom.h"

namespace
{
constexpr float kLargestFloat = std::numeric_limits<float>::max();

// Round to nearest (ties to even, as the vector conversion does), then step to the floor or the
// ceiling: the same bits whether one lane or four are rounded.
inline float Nearest(float x)
{
    return ParticleNearest(x);
}
// Steps down only where rounding went up: 2.7 rounds to 3, which is above it, and gives 2, while
// 2.5 rounds to the even 2 and stays. A NaN fails the comparison and passes through.
inline float FloorFromNearest(float x)
{
    const float n = Nearest(x);
    return n > x ? n - 1.0f : n;
}
inline float CeilFromNearest(float x)
{
    const float n = Nearest(x);
    return n < x ? n + 1.0f : n;
}
inline float Clamp01(float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}
// Distance of the turn count r to its nearest quarter, scaled by the sine polynomial.
inline float QuarterTurnPolynomial(float turns)
{
    // The distance to the nearest whole turn runs from 0 to 0.5, so b runs from 0.25 to -0.25 and
    // the odd polynomial gives the cosine: 0 turns give about 1, a quarter turn gives b = 0 and 0,
    // half a turn gives about -1.
    const float b = 0.25f - std::fabs(turns - Nearest(turns));
    const float e = b * b;
    return b * (6.283185f + e * (-41.34166f + e * (81.60182f + e * (-76.56862f + e * 39.657032f))));
}
} // namespace

float ParticleReciprocalSqrt(float x)
{
    // The software estimate: correctly rounded, so every processor starts the step from the same
    // bits. Capping it keeps x·e² at 0 instead of NaN for x = 0 (a NaN estimate takes the cap too).
    const float raw = 1.0f / std::sqrt(x);
    const float estimate = raw < kLargestFloat ? raw : kLargestFloat;
    // The product goes left to right: for x = 0, x × estimate is 0 before the second factor comes
    // in. Squaring the capped estimate first would overflow to infinity, and 0 × infinity is NaN.
    const float residual = 3.0000002f - x * estimate * estimate;
    const float refined = (0.5f * 0.9999998f) * estimate * residual;
    // For x = 0 the step multiplies the capped estimate by about 1.5 and overflows, so the result
    // needs a cap of its own.
    return refined < kLargestFloat ? refined : kLargestFloat;
}

__m128 ParticleReciprocalSqrt4(__m128 x)
{
    // minps answers its second operand, the cap, for NaN, as the scalar comparisons do.
    const __m128 largest = _mm_set1_ps(kLargestFloat);
    const __m128 estimate = ParticleReciprocalSqrtEstimate4(x);
    const __m128 residual = _mm_sub_ps(_mm_set1_ps(3.0000002f), _mm_mul_ps(_mm_mul_ps(x, estimate), estimate));
    const __m128 refined = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f * 0.9999998f), estimate), residual);
    return _mm_min_ps(refined, largest);
}

float ParticleReciprocal(float x)
{
    const float estimate = 1.0f / x;
    float r = estimate * (2.0f - x * estimate);
    r = r * (2.0f - x * r);
    // For x = 0 the estimate is infinite and 0 × infinity makes the steps NaN; for an infinite x
    // the estimate 0 does the same. Both return the plain estimate, which ParticleFastAtan2 relies
    // on for x = 0.
    return r != r ? estimate : r;
}

float ParticleFastSin(float radians)
{
    // The sine is the cosine a quarter turn later: π/2 is 0.25 turns, which becomes 0 and gives
    // about 1.
    return QuarterTurnPolynomial(radians * 0.15915494f - 0.25f);
}

float ParticleFastCos(float radians)
{
    return QuarterTurnPolynomial(radians * 0.15915494f);
}

namespace
{
// QuarterTurnPolynomial of four lanes, operation for operation.
inline __m128 QuarterTurnPolynomial4(__m128 turns)
{
    // The and-not with -0.0 clears the sign bit, which is the scalar fabs.
    const __m128 b = _mm_sub_ps(_mm_set1_ps(0.25f), _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(turns, ParticleNearest4(turns))));
    const __m128 e = _mm_mul_ps(b, b);
    __m128 v = _mm_add_ps(_mm_set1_ps(-76.56862f), _mm_mul_ps(e, _mm_set1_ps(39.657032f)));
    v = _mm_add_ps(_mm_set1_ps(81.60182f), _mm_mul_ps(e, v));
    v = _mm_add_ps(_mm_set1_ps(-41.34166f), _mm_mul_ps(e, v));
    v = _mm_add_ps(_mm_set1_ps(6.283185f), _mm_mul_ps(e, v));
    return _mm_mul_ps(b, v);
}
} // namespace

void ParticleFastCosSin4(const float radians[4], float cosine[4], float sine[4])
{
    // All four angles are loaded before either result is stored, and the unaligned loads and
    // stores ask no alignment of the arrays.
    const __m128 turns = _mm_mul_ps(_mm_loadu_ps(radians), _mm_set1_ps(0.15915494f));
    _mm_storeu_ps(cosine, QuarterTurnPolynomial4(turns));
    _mm_storeu_ps(sine, QuarterTurnPolynomial4(_mm_sub_ps(turns, _mm_set1_ps(0.25f))));
}

// Splits m into exponent and mantissa, takes a third of its log2 and raises 2 to it. For m = 8 the
// exponent is 3 and the fraction 0, so third is 1, k is 1, g is 0 and the result is 2. An m of 0
// gives a tiny positive number, not 0.
float ParticleFastCubeRoot(float m)
{
    const uint32_t bits = std::bit_cast<uint32_t>(m);
    const float exponent = float(int32_t((bits >> 23) & 0xFFu) - 127);
    const float fraction = std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u) - 1.0f;
    // The coefficients add up to 1, so the curve meets the next exponent where the fraction
    // reaches 1 and the logarithm has no jump at powers of two.
    const float log2 = exponent + fraction * (1.4379071f + fraction * (-0.6322882f + fraction * 0.19438113f));
    float third = log2 * 0.33333334f;
    third = third < -127.0f ? -127.0f : third;
    const float k = FloorFromNearest(third);
    const float g = third - k;
    // Builds 2^k straight from its exponent bits. The logarithm lies between -127 and about 129,
    // so k stays within about 43 of 0 and k + 127 is a valid exponent.
    const float power = std::bit_cast<float>(uint32_t(int32_t(k) + 127) << 23);
    return (1.0f + g * (0.6822701f + g * 0.31772992f)) * power;
}

__m128 ParticleFastCubeRoot4(__m128 m)
{
    // ParticleFastCubeRoot's steps lane by lane: the exponent and fraction from the bits, the same
    // polynomials in the same order; maxps with the bound first keeps a NaN third as the scalar
    // comparison does, and the truncating conversion gives NaN the scalar cast's result.
    const __m128i bits = _mm_castps_si128(m);
    const __m128 exponent = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF)), _mm_set1_epi32(127)));
    const __m128 fraction = _mm_sub_ps(
        _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x7FFFFF)), _mm_set1_epi32(0x3F800000))), _mm_set1_ps(1.0f));
    __m128 log2 = _mm_add_ps(_mm_set1_ps(-0.6322882f), _mm_mul_ps(fraction, _mm_set1_ps(0.19438113f)));
    log2 = _mm_add_ps(_mm_set1_ps(1.4379071f), _mm_mul_ps(fraction, log2));
    log2 = _mm_add_ps(exponent, _mm_mul_ps(fraction, log2));
    const __m128 third = _mm_max_ps(_mm_set1_ps(-127.0f), _mm_mul_ps(log2, _mm_set1_ps(0.33333334f)));
    const __m128 nearest = ParticleNearest4(third);
    // The mask stands in for the scalar floor's choice: lanes rounded above their value take
    // nearest - 1, the others keep nearest.
    const __m128 above = _mm_cmpgt_ps(nearest, third);
    const __m128 k = _mm_or_ps(_mm_and_ps(above, _mm_sub_ps(nearest, _mm_set1_ps(1.0f))), _mm_andnot_ps(above, nearest));
    const __m128 g = _mm_sub_ps(third, k);
    const __m128 power = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(_mm_cvttps_epi32(k), _mm_set1_epi32(127)), 23));
    const __m128 curve = _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(g, _mm_add_ps(_mm_set1_ps(0.6822701f), _mm_mul_ps(g, _mm_set1_ps(0.31772992f)))));
    return _mm_mul_ps(curve, power);
}

float ParticleFastAtan2(float y, float x)
{
    const float ay = std::fabs(y);
    const float ax = std::fabs(x);
    // Two zeros are caught here because 0 / 0 would be NaN. With only x at 0 the quotient is
    // infinite, its reciprocal below is 0, and the angle comes out as π/2.
    float t = ax == 0.0f && ay == 0.0f ? 0.0f : ay / ax;
    // The polynomial holds on 0..1 only, so a steeper slope goes through its reciprocal and is
    // taken from π/2 afterwards.
    const bool inverted = t > 1.0f;
    if (inverted)
        t = ParticleReciprocal(t);
    const float t2 = t * t;
    float angle = t * (0.99999946f + t2 * (-0.3332646f + t2 * (0.19881524f + t2 * (-0.13487266f +
        t2 * (0.08387136f + t2 * (-0.037013143f + t2 * 0.007862508f))))));
    if (inverted)
        angle = 1.5707964f - angle;
    // The mirroring comes before the sign: y = -1, x = -1 gives π/4, then 3π/4, then -3π/4.
    if (x < 0.0f)
        angle = 3.1415927f - angle;
    return std::signbit(y) ? -angle : angle;
}

ParticleLanes EvaluateRandomMode4(Rand4& random, const ParticleLanes& value, const ParticleLanes& spread)
{
    uint32_t words[4];
    ParticleLanes r;
    ParticleLanes out;
    // Lane 0 picks the branch for all four, so with quantising on every lane's spread must be
    // above 0. Both branches take one draw, which keeps the stream in step.
    if (spread.v[0] > 0.0f)
    {
        DrawParticleRandom4(random, words, r.v);
        for (int lane = 0; lane < 4; ++lane)
        {
            const float s = spread.v[lane];
            // Rounding the range up gives the last, partial step the same share as the others.
            // With value 1 and spread 0.3 the range is 1.2; a draw of 0.6 gives p = 0.48 and the
            // position 0.3.
            const float whole = CeilFromNearest(value.v[lane] / s) * s;
            const float p = (1.0f - r.v[lane]) * whole;
            out.v[lane] = FloorFromNearest(p / s) * s;
        }
        return out;
    }
    DrawParticleRandom4(random, words, r.v);
    for (int lane = 0; lane < 4; ++lane)
        out.v[lane] = (1.0f - r.v[lane]) * value.v[lane];
    return out;
}

namespace
{
// The position between the two loop positions a lane's particle index reaches, quantised.
inline ParticleLanes LoopPosition(const ParticleLanes& first, const ParticleLanes& second, const ParticleLanes& step,
    const ParticleLanes& spread, ParticleLanes& index)
{
    ParticleLanes p;
    const bool quantise = spread.v[0] > 0.0f;
    for (int lane = 0; lane < 4; ++lane)
    {
        const float f = Clamp01(index.v[lane] * step.v[lane]);
        float x = first.v[lane] + f * (second.v[lane] - first.v[lane]);
        if (quantise)
            x = FloorFromNearest(x / spread.v[lane]) * spread.v[lane];
        p.v[lane] = x;
        // Moves the lane on to its particle in the next block of four, so the caller passes the
        // same index to each call.
        index.v[lane] += 4.0f;
    }
    return p;
}
} // namespace

ParticleLanes EvaluateLoopMode4(const ParticleLanes& first, const ParticleLanes& second, const ParticleLanes& range,
    const ParticleLanes& step, const ParticleLanes& spread, ParticleLanes& index)
{
    ParticleLanes p = LoopPosition(first, second, step, spread, index);
    for (int lane = 0; lane < 4; ++lane)
    {
        const float w = range.v[lane];
        // The truncated remainder keeps the sign of p, so a negative one is lifted by one range:
        // -0.25 in a range of 1 becomes 0.75. A p equal to the range wraps to 0; a range of 0
        // would give NaN.
        float x = p.v[lane] - std::trunc(p.v[lane] / w) * w;
        if (x < 0.0f)
            x += w;
        p.v[lane] = x;
    }
    return p;
}

ParticleLanes EvaluatePingPongMode4(const ParticleLanes& first, const ParticleLanes& second, const ParticleLanes& scale,
    const ParticleLanes& frequency, const ParticleLanes& step, const ParticleLanes& spread, ParticleLanes& index)
{
    ParticleLanes p = LoopPosition(first, second, step, spread, index);
    for (int lane = 0; lane < 4; ++lane)
    {
        float x = p.v[lane] * frequency.v[lane];
        x = std::fabs(x - std::trunc(x * 0.5f) * 2.0f);
        // The way back: 1.25 becomes 0.749999. The small step keeps x = 1 below 1; without it the
        // fraction taken next would drop from the far end to 0.
        if (x >= 1.0f)
            x = 2.0f - x - 0.000001f;
        p.v[lane] = (x - FloorFromNearest(x)) * scale.v[lane];
    }
    return p;
}

void RandomIntRange4(Rand4& random, const int32_t low[4], const int32_t high[4], int32_t out[4])
{
    // Returning here also keeps a width of 0 away from the modulo below.
    if (low[0] == high[0])
    {
        for (int lane = 0; lane < 4; ++lane)
            out[lane] = low[lane];
        return;
    }
    uint32_t words[4];
    float unused[4];
    DrawParticleRandom4(random, words, unused);
    const bool upwards = low[0] < high[0];
    // Unsigned subtraction holds widths beyond the signed range. Going down from 5 to 2 the width
    // is 3, the offsets are 0 to 2 and the results 5, 4 or 3.
    const uint32_t width = upwards ? uint32_t(high[0]) - uint32_t(low[0]) : uint32_t(low[0]) - uint32_t(high[0]);
    for (int lane = 0; lane < 4; ++lane)
    {
        const uint32_t offset = words[lane] % width;
        out[lane] = int32_t(upwards ? uint32_t(low[lane]) + offset : uint32_t(low[lane]) - offset);
    }
}

void RandomPointInSphere4(Rand4& random, const ParticleLanes& first, const ParticleLanes& second, ParticleLanes out[3])
{
    // The scalar formulas in four lanes (the same operations, the same bits).
    uint32_t words[4];
    ParticleLanes u, v, w;
    DrawParticleRandom4(random, words, u.v);
    DrawParticleRandom4(random, words, v.v);
    DrawParticleRandom4(random, words, w.v);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 z = _mm_sub_ps(one, _mm_mul_ps(_mm_set1_ps(2.0f), _mm_loadu_ps(u.v)));
    // Scaled to radians and back to turns in two products on purpose: the scalar formulas round
    // twice in this way, and one combined factor could change the last bit.
    const __m128 turns = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(one, _mm_loadu_ps(v.v)), _mm_set1_ps(6.2831855f)), _mm_set1_ps(0.15915494f));
    const __m128 s = _mm_sqrt_ps(_mm_sub_ps(one, _mm_mul_ps(z, z)));
    const __m128 weight = _mm_loadu_ps(w.v);
    // Blends the cubes of the radii, since volume grows with the cube; a weight of 1 gives
    // `first`.
    const __m128 m = _mm_add_ps(_mm_mul_ps(weight, _mm_loadu_ps(first.v)), _mm_mul_ps(_mm_sub_ps(one, weight), _mm_loadu_ps(second.v)));
    const __m128 radius = ParticleFastCubeRoot4(m);
    _mm_storeu_ps(out[0].v, _mm_mul_ps(_mm_mul_ps(QuarterTurnPolynomial4(turns), s), radius));
    _mm_storeu_ps(out[1].v, _mm_mul_ps(_mm_mul_ps(QuarterTurnPolynomial4(_mm_sub_ps(turns, _mm_set1_ps(0.25f))), s), radius));
    _mm_storeu_ps(out[2].v, _mm_mul_ps(z, radius));
}

void RandomUnitVector4(Rand4& random, ParticleLanes out[3])
{
    uint32_t words[4];
    ParticleLanes u, v;
    DrawParticleRandom4(random, words, u.v);
    DrawParticleRandom4(random, words, v.v);
    const __m128 one = _mm_set1_ps(1.0f);
    // Height and azimuth as in RandomPointInSphere4: a height uniform over -1..1 with a uniform
    // azimuth covers the sphere evenly.
    const __m128 z = _mm_sub_ps(one, _mm_mul_ps(_mm_set1_ps(2.0f), _mm_loadu_ps(u.v)));
    const __m128 turns = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(one, _mm_loadu_ps(v.v)), _mm_set1_ps(6.2831855f)), _mm_set1_ps(0.15915494f));
    const __m128 s = _mm_sqrt_ps(_mm_sub_ps(one, _mm_mul_ps(z, z)));
    _mm_storeu_ps(out[0].v, _mm_mul_ps(QuarterTurnPolynomial4(turns), s));
    _mm_storeu_ps(out[1].v, _mm_mul_ps(QuarterTurnPolynomial4(_mm_sub_ps(turns, _mm_set1_ps(0.25f))), s));
    _mm_storeu_ps(out[2].v, z);
}
