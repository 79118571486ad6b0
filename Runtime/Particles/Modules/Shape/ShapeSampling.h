#pragma once
// The four-lane operations the shape samplers share, and the fixed approximations they use instead
// of library calls. Every result is a fixed sequence of float operations (the tree builds without
// contraction), so a seed gives the same particles on every machine. Where a processor estimate
// would be usual (reciprocal, reciprocal square root) a correctly rounded software value stands in
// as the estimate before the Newton steps: `ParticleReciprocalSqrt` and `ParticleReciprocal` are
// the one estimate of the particle code, whatever vendor runs it. Pure functions, any thread; the
// generator passed in is the caller's.
#include <cmath>
#include <cstdint>
#include <limits>
#include <xmmintrin.h>

#include "Runtime/Math/Random.h"

/// Four lanes, one particle each.
struct ParticleLanes
{
    float v[4];
};

/// 1/sqrt(x) as the particle code computes it: the estimate scaled by 0.9999998, capped at the
/// largest float (x = 0 gives the cap), one Newton step with the factor 3.0000002, capped again.
float ParticleReciprocalSqrt(float x);
/// 1/x: the estimate refined by two Newton steps; the estimate itself when the steps give NaN.
float ParticleReciprocal(float x);
/// The estimate of ParticleReciprocalSqrt for four lanes (the modules' lengths take their own
/// Newton step from it): correctly rounded 1/sqrt(x), capped at the largest float. In line: the
/// module passes call it once per block.
inline __m128 ParticleReciprocalSqrtEstimate4(__m128 x)
{
    // min(raw, largest) takes the second operand for a NaN raw, as the scalar comparison does.
    return _mm_min_ps(_mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(x)), _mm_set1_ps(std::numeric_limits<float>::max()));
}
/// ParticleReciprocalSqrt of four lanes, the same bits in each.
__m128 ParticleReciprocalSqrt4(__m128 x);

/// std::nearbyint in the default rounding mode (ties to even), without the library call: below
/// 2^23 adding and removing 2^23 rounds, and from 2^23 up (and for NaN) the value is its own.
inline float ParticleNearest(float x)
{
    const float magnitude = x < 0.0f ? -x : x;
    if (!(magnitude < 8388608.0f))
        return x;
    const float rounded = (magnitude + 8388608.0f) - 8388608.0f;
    // The sign goes back on, so -0.3 gives -0 as the library does.
    return std::signbit(x) ? -rounded : rounded;
}

/// ParticleNearest of four lanes, operation for operation.
inline __m128 ParticleNearest4(__m128 x)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 magnitude = _mm_andnot_ps(sign, x);
    const __m128 big = _mm_set1_ps(8388608.0f);
    const __m128 rounded = _mm_or_ps(_mm_sub_ps(_mm_add_ps(magnitude, big), big), _mm_and_ps(sign, x));
    const __m128 small = _mm_cmplt_ps(magnitude, big);
    return _mm_or_ps(_mm_and_ps(small, rounded), _mm_andnot_ps(small, x));
}

/// Sine and cosine from a polynomial in the angle's distance to the nearest quarter turn.
float ParticleFastSin(float radians);
float ParticleFastCos(float radians);
/// ParticleFastCos and ParticleFastSin of four angles, the same bits in each lane.
void ParticleFastCosSin4(const float radians[4], float cosine[4], float sine[4]);
/// The cube root of m > 0 as 2^(log2(m) / 3), both from short polynomials.
float ParticleFastCubeRoot(float m);
/// ParticleFastCubeRoot of four lanes, the same bits in each.
__m128 ParticleFastCubeRoot4(__m128 m);
/// atan2(y, x) from an odd polynomial on [0, 1] and the quadrant from the signs.
float ParticleFastAtan2(float y, float x);

/// A position in [0, value]: (1 - draw) × value, or with lane 0's spread above 0 the value
/// rounded up to whole spreads and the position rounded down to one. One draw.
ParticleLanes EvaluateRandomMode4(Rand4& random, const ParticleLanes& value, const ParticleLanes& spread);
/// The loop position between `first` and `second` at index × step (clamped to 0..1), quantised by
/// lane 0's spread, wrapped into [0, range). Advances every index by 4.
ParticleLanes EvaluateLoopMode4(const ParticleLanes& first, const ParticleLanes& second, const ParticleLanes& range,
    const ParticleLanes& step, const ParticleLanes& spread, ParticleLanes& index);
/// As the loop, then folded: x = p × frequency goes up from 0 to 1 and back (a returning x kept
/// just below 1), and the result is its fraction times `scale`. Advances every index by 4.
ParticleLanes EvaluatePingPongMode4(const ParticleLanes& first, const ParticleLanes& second, const ParticleLanes& scale,
    const ParticleLanes& frequency, const ParticleLanes& step, const ParticleLanes& spread, ParticleLanes& index);
/// An integer between lane 0's low and high (low included, high not; from low downwards when
/// low is above high) from one generator step; equal ends give low and draw nothing.
void RandomIntRange4(Rand4& random, const int32_t low[4], const int32_t high[4], int32_t out[4]);
/// A point whose direction is uniform and whose radius cubed lies between `first` and `second`;
/// three draws (polar, azimuth, radius).
void RandomPointInSphere4(Rand4& random, const ParticleLanes& first, const ParticleLanes& second, ParticleLanes out[3]);
/// A uniform unit vector; two draws.
void RandomUnitVector4(Rand4& random, ParticleLanes out[3]);
