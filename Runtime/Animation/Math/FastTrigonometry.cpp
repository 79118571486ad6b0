/*
 * Folds the argument into a short range and evaluates one polynomial there. Sine and cosine both
 * end in Quarter once RoundTurns has taken off the whole turns; the arc tangent ends in AtanCore,
 * fed with u or with its reciprocal. Each scalar step has a lane twin, so a change to the order of
 * operations on one side has to be made on the other or the last bits part. Where the scalar code
 * branches, the lanes compute both outcomes and pick one by mask.
 */
#include "Runtime/Animation/Math/FastTrigonometry.h"

#include <emmintrin.h>

#include <cmath>

namespace
{
constexpr float kP0 = 6.283185f;
constexpr float kP1 = -41.34166f;
constexpr float kP2 = 81.60182f;
constexpr float kP3 = -76.56862f;
constexpr float kP4 = 39.657032f;
constexpr float kA0 = 0.99999946f;
constexpr float kA1 = -0.3332646f;
constexpr float kA2 = 0.19881524f;
constexpr float kA3 = -0.13487266f;
constexpr float kA4 = 0.08387136f;
constexpr float kA5 = -0.037013143f;
constexpr float kA6 = 0.007862508f;
constexpr float kHalfPi = 1.5707964f;
// Beyond 2^23 every float is a whole number; converting those to integers could overflow.
constexpr float kWhole = 8388608.0f;

// Meant for w from −0.25 to 0.25, the range the callers' folding yields for finite turns.
float Quarter(float w)
{
    const float u = w * w;
    return w * ((((kP4 * u + kP3) * u + kP2) * u + kP1) * u + kP0);
}

__m128 Quarter4(__m128 w)
{
    const __m128 u = _mm_mul_ps(w, w);
    __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(kP4), u), _mm_set1_ps(kP3));
    p = _mm_add_ps(_mm_mul_ps(p, u), _mm_set1_ps(kP2));
    p = _mm_add_ps(_mm_mul_ps(p, u), _mm_set1_ps(kP1));
    p = _mm_add_ps(_mm_mul_ps(p, u), _mm_set1_ps(kP0));
    return _mm_mul_ps(w, p);
}

// The sign bit cleared, as the lanes clear it (NaN included).
float AbsoluteValue(float x)
{
    return std::fabs(x);
}

__m128 Abs4(__m128 x)
{
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
}

float AtanCore(float u)
{
    const float v = u * u;
    return u * ((((((kA6 * v + kA5) * v + kA4) * v + kA3) * v + kA2) * v + kA1) * v + kA0);
}

__m128 AtanCore4(__m128 u)
{
    const __m128 v = _mm_mul_ps(u, u);
    __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(kA6), v), _mm_set1_ps(kA5));
    p = _mm_add_ps(_mm_mul_ps(p, v), _mm_set1_ps(kA4));
    p = _mm_add_ps(_mm_mul_ps(p, v), _mm_set1_ps(kA3));
    p = _mm_add_ps(_mm_mul_ps(p, v), _mm_set1_ps(kA2));
    p = _mm_add_ps(_mm_mul_ps(p, v), _mm_set1_ps(kA1));
    p = _mm_add_ps(_mm_mul_ps(p, v), _mm_set1_ps(kA0));
    return _mm_mul_ps(u, p);
}

// Mask lanes must be all ones or all zeros, as the SSE comparisons produce; a mixed lane would
// blend bits of both values.
__m128 Select4(__m128 mask, __m128 whenSet, __m128 otherwise)
{
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
}
} // namespace

float RoundTurns(float turns)
{
    // Negated so that NaN, which fails the comparison, is returned as it came and never reaches
    // the integer conversion.
    if (!(AbsoluteValue(turns) < kWhole))
        return turns;
    return float(_mm_cvtss_si32(_mm_set_ss(turns)));
}

float FastCosTurns(float turns)
{
    // The fraction f lies in −0.5 to 0.5, and cos(2π·f) equals sin(2π·(0.25 − |f|)). For 2.5 turns
    // the rounding gives 2, f is 0.5 and Quarter(−0.25) is about −1.
    return Quarter(0.25f - AbsoluteValue(turns - RoundTurns(turns)));
}

float FastSinTurns(float turns)
{
    // A sine is the cosine of an angle a quarter turn less, so the folding below is the cosine's.
    const float shifted = turns - 0.25f;
    return Quarter(0.25f - AbsoluteValue(shifted - RoundTurns(shifted)));
}

float FastAtan(float u)
{
    const float a = AbsoluteValue(u);
    if (a > 1.0f)
    {
        // For u = −2 this is 1.5708 − atan(0.5), about 1.1071, and the next line returns −1.1071.
        const float outer = kHalfPi - AtanCore(1.0f / a);
        return u < 0.0f ? -outer : outer;
    }
    return AtanCore(u);
}

__m128 RoundTurns4(__m128 turns)
{
    const __m128 small = _mm_cmplt_ps(Abs4(turns), _mm_set1_ps(kWhole));
    // Lanes too large for an integer convert to a meaningless value here; the mask puts turns back
    // in them.
    const __m128 rounded = _mm_cvtepi32_ps(_mm_cvtps_epi32(turns));
    return Select4(small, rounded, turns);
}

__m128 FastCosTurns4(__m128 turns)
{
    return Quarter4(_mm_sub_ps(_mm_set1_ps(0.25f), Abs4(_mm_sub_ps(turns, RoundTurns4(turns)))));
}

__m128 FastSinTurns4(__m128 turns)
{
    const __m128 shifted = _mm_sub_ps(turns, _mm_set1_ps(0.25f));
    return Quarter4(_mm_sub_ps(_mm_set1_ps(0.25f), Abs4(_mm_sub_ps(shifted, RoundTurns4(shifted)))));
}

__m128 FastAtan4(__m128 u)
{
    const __m128 a = Abs4(u);
    const __m128 outerLanes = _mm_cmpgt_ps(a, _mm_set1_ps(1.0f));
    // Both branches run for every lane. A zero lane makes the division below infinite, but its
    // outerLanes mask is clear, so that result is dropped.
    const __m128 inner = AtanCore4(u);
    __m128 outer = _mm_sub_ps(_mm_set1_ps(kHalfPi), AtanCore4(_mm_div_ps(_mm_set1_ps(1.0f), a)));
    // The sign of u restored on the outer lanes (u < 0 there, never −0).
    outer = Select4(_mm_cmplt_ps(u, _mm_setzero_ps()), _mm_sub_ps(_mm_setzero_ps(), outer), outer);
    return Select4(outerLanes, outer, inner);
}
