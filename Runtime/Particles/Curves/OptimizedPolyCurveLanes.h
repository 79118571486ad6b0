#pragma once
// A closed form's lanes for the passes that evaluate one curve over many particles: the
// coefficients broadcast once per pass, and an eight-lane form for processors with AVX. Both take
// the operations of OptimizedPolyCurve::Evaluate4 in its order (no fused multiply-add), so every
// lane has the four-lane bits.
#include <immintrin.h>

#include "Runtime/Particles/Curves/OptimizedPolyCurve.h"

// A closed form with its coefficients broadcast once per pass: the operations of
// OptimizedPolyCurve::Evaluate4 in its order, so the bits are the same, without the per-block call
// and the broadcasts it repeats.
struct BroadcastPolyCurve
{
    __m128 coefficients[2][4];
    __m128 split;

    __attribute__((always_inline)) void Set(const OptimizedPolyCurve& form)
    {
        for (int s = 0; s < 2; ++s)
        {
            coefficients[s][0] = _mm_set1_ps(form.segments[s].a);
            coefficients[s][1] = _mm_set1_ps(form.segments[s].b);
            coefficients[s][2] = _mm_set1_ps(form.segments[s].c);
            coefficients[s][3] = _mm_set1_ps(form.segments[s].d);
        }
        split = _mm_set1_ps(form.split);
    }

    __attribute__((always_inline)) __m128 Evaluate(__m128 time) const
    {
        const auto cubic = [](const __m128 c[4], __m128 u) {
            __m128 v = _mm_add_ps(_mm_mul_ps(c[0], u), c[1]);
            v = _mm_add_ps(_mm_mul_ps(v, u), c[2]);
            return _mm_add_ps(_mm_mul_ps(v, u), c[3]);
        };
        const __m128 first = cubic(coefficients[0], time);
        const __m128 second = cubic(coefficients[1], _mm_sub_ps(time, split));
        const __m128 after = _mm_cmpgt_ps(time, split);
        return _mm_or_ps(_mm_and_ps(after, second), _mm_andnot_ps(after, first));
    }
};

__attribute__((always_inline, target("avx"))) inline __m256 EvaluateCubic8(const ParticleCubic& c, __m256 u)
{
    __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(c.a), u), _mm256_set1_ps(c.b));
    v = _mm256_add_ps(_mm256_mul_ps(v, u), _mm256_set1_ps(c.c));
    return _mm256_add_ps(_mm256_mul_ps(v, u), _mm256_set1_ps(c.d));
}

__attribute__((always_inline, target("avx"))) inline __m256 EvaluatePolyCurve8(const OptimizedPolyCurve& form, __m256 time)
{
    const __m256 split = _mm256_set1_ps(form.split);
    const __m256 first = EvaluateCubic8(form.segments[0], time);
    const __m256 second = EvaluateCubic8(form.segments[1], _mm256_sub_ps(time, split));
    const __m256 after = _mm256_cmp_ps(time, split, _CMP_GT_OQ);
    return _mm256_or_ps(_mm256_and_ps(after, second), _mm256_andnot_ps(after, first));
}

// Whether the eight-lane passes may run (asked once).
inline bool ParticleProcessorHasAvx()
{
    static const bool has = __builtin_cpu_supports("avx");
    return has;
}

// Eight lanes that pick their segment's coefficients and local time first and evaluate one cubic:
// fewer operations than both cubics and a select, with the same multiplies and adds per lane in
// their order, so the bits are those of EvaluatePolyCurve8 (a NaN time takes the first segment in
// both). AVX2: without it the compiler lowers the select through scalar code.
struct SegmentSelectingPolyCurve8
{
    __m256 coefficients[2][4];
    __m256 split;

    __attribute__((target("avx2"))) void Set(const OptimizedPolyCurve& form)
    {
        for (int s = 0; s < 2; ++s)
        {
            coefficients[s][0] = _mm256_set1_ps(form.segments[s].a);
            coefficients[s][1] = _mm256_set1_ps(form.segments[s].b);
            coefficients[s][2] = _mm256_set1_ps(form.segments[s].c);
            coefficients[s][3] = _mm256_set1_ps(form.segments[s].d);
        }
        split = _mm256_set1_ps(form.split);
    }

    __attribute__((always_inline, target("avx2"))) __m256 Evaluate(__m256 time) const
    {
        const __m256 after = _mm256_cmp_ps(time, split, _CMP_GT_OQ);
        const __m256 u = Select(after, time, _mm256_sub_ps(time, split));
        __m256 v = _mm256_add_ps(_mm256_mul_ps(Select(after, coefficients[0][0], coefficients[1][0]), u), Select(after, coefficients[0][1], coefficients[1][1]));
        v = _mm256_add_ps(_mm256_mul_ps(v, u), Select(after, coefficients[0][2], coefficients[1][2]));
        return _mm256_add_ps(_mm256_mul_ps(v, u), Select(after, coefficients[0][3], coefficients[1][3]));
    }

    // b where the comparison mask is set, else a. The instruction itself: the compiler rewrites the
    // intrinsic as a sign test, which costs a further integer compare on a mask that is already all
    // ones or zeros.
    __attribute__((always_inline, target("avx2"))) static __m256 Select(__m256 mask, __m256 a, __m256 b)
    {
        __m256 out;
        __asm__("vblendvps %3, %2, %1, %0" : "=x"(out) : "x"(a), "x"(b), "x"(mask));
        return out;
    }
};

inline bool ParticleProcessorHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
