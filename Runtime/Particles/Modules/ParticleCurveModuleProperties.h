#pragma once
// The animated properties of the modules whose list is "enabled", then the scalar and minScalar of
// each of their curves, then a few plain floats (a speed range): one reader and one writer by
// index for all of them. The caller waits for its system's job before writing.
#include <cstdint>

#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

/// Index 0 the switch (1 or 0), 1 + 2k and 2 + 2k curve k's scalar and minScalar, then the
/// floats; any other index 0.
inline float GetCurveModuleProperty(const ParticleSystemModule& module, MinMaxCurve* const* curves, uint32_t curveCount,
    float* const* floats, uint32_t floatCount, uint32_t index)
{
    if (index == 0)
        return module.GetEnabled() ? 1.0f : 0.0f;
    const uint32_t curveIndex = index - 1;
    if (curveIndex < 2 * curveCount)
        return curveIndex % 2 == 0 ? curves[curveIndex / 2]->GetScalar() : curves[curveIndex / 2]->GetMinScalar();
    const uint32_t floatIndex = curveIndex - 2 * curveCount;
    return floatIndex < floatCount ? *floats[floatIndex] : 0.0f;
}

/// The same indices, stored unclamped: the switch by AnimatedPropertyFlag, a scalar with its
/// curve's optimized form refreshed, a minScalar or a float as it comes. Any other index: nothing.
inline void SetCurveModuleProperty(ParticleSystemModule& module, MinMaxCurve* const* curves, uint32_t curveCount,
    float* const* floats, uint32_t floatCount, uint32_t index, float value)
{
    if (index == 0)
    {
        module.SetEnabled(AnimatedPropertyFlag(value));
        return;
    }
    const uint32_t curveIndex = index - 1;
    if (curveIndex < 2 * curveCount)
    {
        MinMaxCurve& curve = *curves[curveIndex / 2];
        if (curveIndex % 2 == 0)
        {
            curve.SetScalar(value);
            curve.RefreshOptimizedFlag();
        }
        else
            curve.SetMinScalar(value);
        return;
    }
    const uint32_t floatIndex = curveIndex - 2 * curveCount;
    if (floatIndex < floatCount)
        *floats[floatIndex] = value;
}
