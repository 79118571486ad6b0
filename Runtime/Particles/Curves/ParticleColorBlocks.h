#pragma once
// The colour modules' shared block evaluation: a MinMaxGradient read four particles at a time
// through the prepared breakpoint tables of its gradients, each module colour multiplied into the
// render colour buffer in exact 8-bit arithmetic; and the one-particle evaluation of the current
// colour, which reads the gradients' keys instead. Plain functions over the caller's data; any
// thread (the block passes run in the geometry jobs, several systems at once).
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient/OptimizedGradient.h"
#include "Runtime/Particles/Curves/MinMaxGradient.h"

/// c × m / 255 rounded to nearest per channel: x = c × m + 128, (x + (x >> 8)) >> 8.
ColorRGBA32 MultiplyColorBytes(ColorRGBA32 c, ColorRGBA32 m);
/// (c × (m + 1)) >> 8 per channel: within one of the product; 255 keeps c, 0 gives 0.
ColorRGBA32 ScaleColorBytes(ColorRGBA32 c, ColorRGBA32 m);
/// a + floor(((b − a) × f + 128) / 256) per channel, the low 8 bits (f from 0 to 255 for a lerp).
ColorRGBA32 LerpColorBytesByFactor(ColorRGBA32 a, ColorRGBA32 b, int32_t f);

/// Four lanes at once: entry i times m[i] in 8-bit products, in place; and the lerp from lo[i] to
/// hi[i] by trunc(r[i] × 255).
void MultiplyColorBytes4(ColorRGBA32* colors, const ColorRGBA32 m[4]);
void LerpColorBytesByFactor4(const ColorRGBA32 lo[4], const ColorRGBA32 hi[4], const float r[4], ColorRGBA32 out[4]);

/// A fixed-mode table at four times: each lane takes the colour of the first breakpoint its time
/// is below (a time exactly on a breakpoint takes the next one), the last colour past them all.
/// White for an empty table or when every time is above every breakpoint.
void EvaluateStepped4(const OptimizedGradient& form, const float t[4], ColorRGBA32 out[4]);
/// A blend-mode table at four times: the 8-bit lerp between the breakpoints around each time,
/// by trunc(clamp(t − T[k−1], 0, 1) × W[k] × 255). White for fewer than two breakpoints or when
/// every time is above every breakpoint. A zero-width segment has a factor that is not a number,
/// but its two colours are equal, so the lane takes that colour.
void EvaluateInterpolated4(const OptimizedGradient& form, const float t[4], ColorRGBA32 out[4]);

/// The colour of one particle at time t with random value r, from the gradients' keys (never their
/// tables): the current colour of the script query and the trail geometry.
ColorRGBA32 EvaluateParticleColor(const MinMaxGradient& gradient, float t, float r);

/// The block pass body: per group of four from index 0 while below `count`, the four times from
/// `times(first, t)`, the random values from the seeds plus `property`, the module colour by the
/// gradient's mode (the tables in `forms`: the max gradient's first, the min gradient's second), and
/// each buffer entry multiplied by it. `colors` and the storage arrays hold `count` rounded up to 4.
template<typename TimeFunction>
void UpdateColorsFromGradient(size_t count, const uint32_t* seeds, ColorRGBA32* colors, const MinMaxGradient& gradient,
    const OptimizedGradient forms[2], TimeFunction&& times, uint32_t property);

/// The random values of four particles' seeds plus `property` (their generators' first draws).
void DrawColorRandoms4(const uint32_t* seeds, uint32_t property, float r[4]);

template<typename TimeFunction>
void UpdateColorsFromGradient(size_t count, const uint32_t* seeds, ColorRGBA32* colors, const MinMaxGradient& gradient,
    const OptimizedGradient forms[2], TimeFunction&& times, uint32_t property)
{
    if (count == 0)
        return;
    const int16_t mode = gradient.GetMode();
    const Gradient* high = gradient.GetMaxGradient();
    const Gradient* low = gradient.GetMinGradient();
    const auto multiply = [colors](size_t first, const ColorRGBA32 m[4]) { MultiplyColorBytes4(colors + first, m); };
    if (mode == kMinMaxGradientGradient && high != nullptr)
    {
        const bool blend = high->m_Mode == kGradientModeBlend;
        for (size_t first = 0; first < count; first += 4)
        {
            float t[4];
            times(first, t);
            ColorRGBA32 m[4];
            if (blend)
                EvaluateInterpolated4(forms[0], t, m);
            else
                EvaluateStepped4(forms[0], t, m);
            multiply(first, m);
        }
        return;
    }
    if (mode == kMinMaxGradientTwoGradients && high != nullptr && low != nullptr)
    {
        const bool highBlend = high->m_Mode == kGradientModeBlend;
        const bool lowBlend = low->m_Mode == kGradientModeBlend;
        for (size_t first = 0; first < count; first += 4)
        {
            float t[4];
            float r[4];
            times(first, t);
            DrawColorRandoms4(&seeds[first], property, r);
            ColorRGBA32 hi[4];
            ColorRGBA32 lo[4];
            if (highBlend)
                EvaluateInterpolated4(forms[0], t, hi);
            else
                EvaluateStepped4(forms[0], t, hi);
            if (lowBlend)
                EvaluateInterpolated4(forms[1], t, lo);
            else
                EvaluateStepped4(forms[1], t, lo);
            ColorRGBA32 m[4];
            LerpColorBytesByFactor4(lo, hi, r, m);
            multiply(first, m);
        }
        return;
    }
    // The colour modes and the random colour of one gradient: what the keys give for r. A gradient
    // mode whose gradients are absent (nothing makes that, but nothing may read through it) tints nothing.
    if (mode != kMinMaxGradientColor && mode != kMinMaxGradientTwoColors && (high == nullptr || mode != kMinMaxGradientRandomColor))
        return;
    for (size_t first = 0; first < count; first += 4)
    {
        float r[4];
        DrawColorRandoms4(&seeds[first], property, r);
        ColorRGBA32 m[4];
        gradient.Evaluate4(r, r, m);
        multiply(first, m);
    }
}
