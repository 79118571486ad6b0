#pragma once
// Real roots of a cubic, for the turning points of integrated curves. Any thread.
#include <cstdint>

#include "Runtime/Particles/Curves/ParticleCubic.h"

/// The largest real root of a u³ + b u² + c u + d (a not 0), in double precision.
double LargestCubicRoot(double a, double b, double c, double d);

/// Real roots of a u³ + b u² + c u + d into roots[0..2]; the count comes back. A cubic whose a is
/// below 0.0001 in size is solved as the quadratic b u² + c u + d, and one whose b is also below
/// 0.00001 as the line c u + d. With a cubic the first root is the largest; the others are those of
/// the quadratic left after dividing it out.
int FindCubicRoots(float a, float b, float c, float d, float roots[3]);

/// Real roots of b u² + c u + d (the line c u + d when b is below 0.00001 in size).
int FindQuadraticRoots(float b, float c, float d, float roots[2]);

/// The exact range of an integrated form over its segments, from (0, 0): each segment's plain
/// cubic (the coefficients times 4, 3, 2, 1) has the integral's turning points as roots, and the
/// integral is taken there and at every segment's end.
template<typename Form>
ParticleValueRange ExactIntegratedRange(const Form& form, const ParticleCubic* segments, const float* starts,
    const float* ends, uint32_t count)
{
    ParticleValueRange range{0.0f, 0.0f};
    for (uint32_t s = 0; s < count; ++s)
    {
        const ParticleCubic plain = segments[s].Scaled(4.0f, 3.0f, 2.0f, 1.0f);
        float roots[3];
        const int found = FindCubicRoots(plain.a, plain.b, plain.c, plain.d, roots);
        for (int r = 0; r < found; ++r)
        {
            const float time = starts[s] + roots[r];
            if (starts[s] <= time && time < ends[s])
                range.Widen(form.EvaluateIntegrated(time));
        }
        range.Widen(form.EvaluateIntegrated(ends[s]));
    }
    return range;
}
