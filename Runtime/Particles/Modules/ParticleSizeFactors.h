#pragma once
// The size modules' common pass over blocks of four particles: each size scaled by its axis's
// curve factor, a negative or NaN factor giving no size. Any thread: it touches only the arrays
// it is handed.
#include <cstddef>
#include <xmmintrin.h>

#include "Runtime/Particles/Curves/MinMaxCurve.h"

/// to[axis][i] = from[axis][i] × max(0, factor) over the whole blocks of four from `first` below
/// `last`, for `axes` axes (1 or 3), where inputs(i, t, random) gives a block's curve times and
/// random values and lanes[axis] its factors. Answers the first particle left for a scalar tail.
template<class Inputs>
size_t ScaleSizesByCurveBlocks(const MinMaxCurveLanes (&lanes)[3], int axes, const float* const (&from)[3],
    float* const (&to)[3], size_t first, size_t last, const Inputs& inputs)
{
    size_t i = first;
    // maxps gives its second operand, 0, for a NaN factor, as the scalar comparison does.
    if (axes == 1)
    {
        // The common case gets its own loop with the curve's mode chosen once.
        lanes[0].Visit([&](const auto& evaluate) {
            for (; i + 4 <= last; i += 4)
            {
                __m128 t, random;
                inputs(i, t, random);
                const __m128 factor = _mm_max_ps(evaluate(t, random), _mm_setzero_ps());
                _mm_storeu_ps(to[0] + i, _mm_mul_ps(_mm_loadu_ps(from[0] + i), factor));
            }
        });
        return i;
    }
    for (; i + 4 <= last; i += 4)
    {
        __m128 t, random;
        inputs(i, t, random);
        for (int axis = 0; axis < axes; ++axis)
        {
            const __m128 factor = _mm_max_ps(lanes[axis].Evaluate(t, random), _mm_setzero_ps());
            _mm_storeu_ps(to[axis] + i, _mm_mul_ps(_mm_loadu_ps(from[axis] + i), factor));
        }
    }
    return i;
}
