#include "Runtime/Particles/Curves/ParticleColorBlocks.h"

#include <cmath>

#include "Runtime/Particles/Random/ParticleRandom.h"

namespace
{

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
    ParticleColorLanes::Store4(out, ParticleColorLanes::Stepped4(form, _mm_loadu_ps(t)));
}

void EvaluateInterpolated4(const OptimizedGradient& form, const float t[4], ColorRGBA32 out[4])
{
    ParticleColorLanes::Store4(out, ParticleColorLanes::Interpolated4(form, _mm_loadu_ps(t)));
}

void LerpColorBytesByFactor4(const ColorRGBA32 lo[4], const ColorRGBA32 hi[4], const float r[4], ColorRGBA32 out[4])
{
    using namespace ParticleColorLanes;
    Store4(out, LerpByRandoms4(Load4(lo), Load4(hi), _mm_loadu_ps(r)));
}

void MultiplyColorBytes4(ColorRGBA32* colors, const ColorRGBA32 m[4])
{
    using namespace ParticleColorLanes;
    Store4(colors, Multiply4(Load4(colors), Load4(m)));
}

ColorRGBA32 EvaluateParticleColor(const MinMaxGradient& gradient, float t, float r)
{
    const int16_t mode = gradient.GetMode();
    const bool needsHigh = mode != kMinMaxGradientColor && mode != kMinMaxGradientTwoColors;
    if ((needsHigh && gradient.GetMaxGradient() == nullptr)
        || (mode == kMinMaxGradientTwoGradients && gradient.GetMinGradient() == nullptr))
        return ColorRGBA32(255, 255, 255, 255);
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
