#pragma once
// The four-lane reciprocal square root of the rotation code: the processor's estimate refined by
// one Newton step. The constants are fixed so that every build gives the same bits for the same
// input on one processor; the estimate itself may differ in its last bits between processor makers,
// which one Newton step narrows but does not remove. Pure function, any thread.
#include <xmmintrin.h>

/// Per lane 1/sqrt(x), capped at 3.4028235e38 (so x = 0 gives the cap, never infinity or NaN).
inline __m128 RefinedReciprocalSqrt(__m128 x)
{
    const __m128 cap = _mm_set1_ps(3.4028235e38f);
    // Capping the estimate keeps x·r² at 0 instead of NaN for x = 0.
    const __m128 estimate = _mm_min_ps(_mm_rsqrt_ps(x), cap);
    const __m128 residual = _mm_sub_ps(_mm_set1_ps(3.0000002f), _mm_mul_ps(_mm_mul_ps(x, estimate), estimate));
    const __m128 refined = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f * 0.9999998f), estimate), residual);
    return _mm_min_ps(refined, cap);
}
