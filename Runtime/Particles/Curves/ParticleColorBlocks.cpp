#include "Runtime/Particles/Curves/ParticleColorBlocks.h"

#include <cmath>
#include <emmintrin.h>  // the truncation of the lerp factors: a NaN factor is a defined integer

#include "Runtime/Particles/Random/ParticleRandom.h"

namespace
{
constexpr ColorRGBA32 kWhite(255, 255, 255, 255);

uint8_t ProductByte(uint32_t c, uint32_t m)
{
    const uint32_t x = c * m + 128u;
    return uint8_t((x + (x >> 8)) >> 8);
}

uint8_t LerpByte(uint8_t a, uint8_t b, int32_t f)
{
    // In 64 bits: a NaN factor truncates to the smallest integer, which a zero step cancels.
    const int64_t step = (int64_t(b) - int64_t(a)) * int64_t(f) + 128;
    return uint8_t((int64_t(a) + (step >> 8)) & 0xFF);
}

// trunc(v) the way the vector truncation does it: NaN and values out of range give INT32_MIN.
int32_t TruncateFactor(float v)
{
    return _mm_cvttss_si32(_mm_set_ss(v));
}

bool AnyAtOrBelow(const float t[4], float limit)
{
    return t[0] <= limit || t[1] <= limit || t[2] <= limit || t[3] <= limit;
}
} // namespace

ColorRGBA32 MultiplyColorBytes(ColorRGBA32 c, ColorRGBA32 m)
{
    return ColorRGBA32(ProductByte(c.r, m.r), ProductByte(c.g, m.g), ProductByte(c.b, m.b), ProductByte(c.a, m.a));
}

ColorRGBA32 ScaleColorBytes(ColorRGBA32 c, ColorRGBA32 m)
{
    const auto scale = [](uint32_t x, uint32_t y) { return uint8_t((x * (y + 1u)) >> 8); };
    return ColorRGBA32(scale(c.r, m.r), scale(c.g, m.g), scale(c.b, m.b), scale(c.a, m.a));
}

ColorRGBA32 LerpColorBytesByFactor(ColorRGBA32 a, ColorRGBA32 b, int32_t f)
{
    return ColorRGBA32(LerpByte(a.r, b.r, f), LerpByte(a.g, b.g, f), LerpByte(a.b, b.b, f), LerpByte(a.a, b.a, f));
}

void EvaluateStepped4(const OptimizedGradient& form, const float t[4], ColorRGBA32 out[4])
{
    const int32_t n = form.count < OptimizedGradient::kMaxBreakpoints ? form.count : OptimizedGradient::kMaxBreakpoints;
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = kWhite;
    int32_t j = 0;
    while (j < n && !AnyAtOrBelow(t, form.times[j]))
        ++j;
    if (j >= n)
        return;
    bool done[4] = {false, false, false, false};
    for (int32_t k = j; k < n && !(done[0] && done[1] && done[2] && done[3]); ++k)
    {
        const ColorRGBA32 color = ColorRGBA32::FromPacked(form.colors[k]);
        for (int lane = 0; lane < 4; ++lane)
        {
            if (done[lane])
                continue;
            out[lane] = color;
            done[lane] = t[lane] < form.times[k];
        }
    }
}

void EvaluateInterpolated4(const OptimizedGradient& form, const float t[4], ColorRGBA32 out[4])
{
    const int32_t n = form.count < OptimizedGradient::kMaxBreakpoints ? form.count : OptimizedGradient::kMaxBreakpoints;
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = kWhite;
    if (n <= 1)
        return;
    int32_t j = 1;
    while (j < n && !AnyAtOrBelow(t, form.times[j]))
        ++j;
    if (j >= n)
        return;
    bool done[4] = {false, false, false, false};
    for (int32_t k = j; k < n && !(done[0] && done[1] && done[2] && done[3]); ++k)
    {
        const ColorRGBA32 from = ColorRGBA32::FromPacked(form.colors[k - 1]);
        const ColorRGBA32 to = ColorRGBA32::FromPacked(form.colors[k]);
        const float start = form.times[k - 1];
        const float inverse = form.inverseIntervals[k];
        for (int lane = 0; lane < 4; ++lane)
        {
            if (done[lane])
                continue;
            const float into = std::fmin(1.0f, std::fmax(0.0f, t[lane] - start));
            out[lane] = LerpColorBytesByFactor(from, to, TruncateFactor(into * inverse * 255.0f));
            done[lane] = t[lane] < form.times[k];
        }
    }
}

ColorRGBA32 EvaluateParticleColor(const MinMaxGradient& gradient, float t, float r)
{
    const int16_t mode = gradient.GetMode();
    const bool needsHigh = mode != kMinMaxGradientColor && mode != kMinMaxGradientTwoColors;
    if ((needsHigh && gradient.GetMaxGradient() == nullptr)
        || (mode == kMinMaxGradientTwoGradients && gradient.GetMinGradient() == nullptr))
        return kWhite;
    const float times[4] = {t, t, t, t};
    const float randoms[4] = {r, r, r, r};
    ColorRGBA32 out[4];
    gradient.Evaluate4(times, randoms, out);
    return out[0];
}

void DrawColorRandoms4(const uint32_t* seeds, uint32_t property, float r[4])
{
    for (int lane = 0; lane < 4; ++lane)
        r[lane] = GetParticleRandomValue(seeds[lane], property);
}
