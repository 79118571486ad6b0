#include "Runtime/Particles/Curves/ParticleColorBlocks.h"

#include <cmath>
#include <emmintrin.h>  // four particles a step: the lookups and the 8-bit arithmetic in 16-bit lanes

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

namespace
{
// Four packed colours (r in the lowest byte of each 32-bit lane) as two registers of eight 16-bit
// channels: lanes 0 and 1, then lanes 2 and 3.
inline void Widen(__m128i colors, __m128i& low, __m128i& high)
{
    const __m128i zero = _mm_setzero_si128();
    low = _mm_unpacklo_epi8(colors, zero);
    high = _mm_unpackhi_epi8(colors, zero);
}

// Each lane's factor as its low 16 bits (the lerp's product wraps at 16 bits anyway), repeated over
// the lane's four channels, for the two halves.
inline void SpreadFactors(__m128i factors, __m128i& low, __m128i& high)
{
    const __m128i wrapped = _mm_srai_epi32(_mm_slli_epi32(factors, 16), 16);
    const __m128i packed = _mm_packs_epi32(wrapped, wrapped);  // f0 f1 f2 f3 f0 f1 f2 f3
    const __m128i pairs = _mm_unpacklo_epi16(packed, packed);  // f0 f0 f1 f1 f2 f2 f3 f3
    low = _mm_unpacklo_epi32(pairs, pairs);
    high = _mm_unpackhi_epi32(pairs, pairs);
}

// a + ((b − a) × f + 128) >> 8 in 16-bit lanes, the low byte kept.
inline __m128i LerpHalf(__m128i a, __m128i b, __m128i f)
{
    const __m128i step = _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, a), f), _mm_set1_epi16(128)), 8);
    return _mm_and_si128(_mm_add_epi16(a, step), _mm_set1_epi16(0x00FF));
}

inline __m128i Lerp4(__m128i a, __m128i b, __m128i factors)
{
    __m128i aLow, aHigh, bLow, bHigh, fLow, fHigh;
    Widen(a, aLow, aHigh);
    Widen(b, bLow, bHigh);
    SpreadFactors(factors, fLow, fHigh);
    return _mm_packus_epi16(LerpHalf(aLow, bLow, fLow), LerpHalf(aHigh, bHigh, fHigh));
}

inline __m128i Select(__m128i mask, __m128i chosen, __m128i kept)
{
    return _mm_or_si128(_mm_and_si128(mask, chosen), _mm_andnot_si128(mask, kept));
}

inline __m128i White()
{
    return _mm_set1_epi32(-1);
}

// The first breakpoint from `j` on that not every time is above, or n.
inline int32_t FirstReached(const OptimizedGradient& form, __m128 time, int32_t j, int32_t n)
{
    while (j < n && _mm_movemask_ps(_mm_cmple_ps(time, _mm_set1_ps(form.times[j]))) == 0)
        ++j;
    return j;
}

__m128i Stepped4(const OptimizedGradient& form, __m128 time)
{
    const int32_t n = form.count < OptimizedGradient::kMaxBreakpoints ? form.count : OptimizedGradient::kMaxBreakpoints;
    const int32_t j = FirstReached(form, time, 0, n);
    if (j >= n)
        return White();
    __m128i result = White();
    __m128i done = _mm_setzero_si128();
    for (int32_t k = j; k < n && _mm_movemask_ps(_mm_castsi128_ps(done)) != 0xF; ++k)
    {
        result = Select(done, result, _mm_set1_epi32(int32_t(form.colors[k])));
        done = _mm_or_si128(done, _mm_castps_si128(_mm_cmplt_ps(time, _mm_set1_ps(form.times[k]))));
    }
    return result;
}

__m128i Interpolated4(const OptimizedGradient& form, __m128 time)
{
    const int32_t n = form.count < OptimizedGradient::kMaxBreakpoints ? form.count : OptimizedGradient::kMaxBreakpoints;
    if (n <= 1)
        return White();
    const int32_t j = FirstReached(form, time, 1, n);
    if (j >= n)
        return White();
    __m128i result = White();
    __m128i done = _mm_setzero_si128();
    for (int32_t k = j; k < n && _mm_movemask_ps(_mm_castsi128_ps(done)) != 0xF; ++k)
    {
        const __m128 into = _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(time, _mm_set1_ps(form.times[k - 1]))));
        // A NaN factor (a zero-width segment) truncates to the smallest integer: its colours are equal.
        const __m128i factors = _mm_cvttps_epi32(_mm_mul_ps(_mm_mul_ps(into, _mm_set1_ps(form.inverseIntervals[k])), _mm_set1_ps(255.0f)));
        const __m128i lerped = Lerp4(_mm_set1_epi32(int32_t(form.colors[k - 1])), _mm_set1_epi32(int32_t(form.colors[k])), factors);
        result = Select(done, result, lerped);
        done = _mm_or_si128(done, _mm_castps_si128(_mm_cmplt_ps(time, _mm_set1_ps(form.times[k]))));
    }
    return result;
}

inline void Store4(ColorRGBA32 out[4], __m128i colors)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), colors);
}

inline __m128i Load4(const ColorRGBA32 colors[4])
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors));
}
} // namespace

void EvaluateStepped4(const OptimizedGradient& form, const float t[4], ColorRGBA32 out[4])
{
    Store4(out, Stepped4(form, _mm_loadu_ps(t)));
}

void EvaluateInterpolated4(const OptimizedGradient& form, const float t[4], ColorRGBA32 out[4])
{
    Store4(out, Interpolated4(form, _mm_loadu_ps(t)));
}

void LerpColorBytesByFactor4(const ColorRGBA32 lo[4], const ColorRGBA32 hi[4], const float r[4], ColorRGBA32 out[4])
{
    const __m128i factors = _mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(r), _mm_set1_ps(255.0f)));
    Store4(out, Lerp4(Load4(lo), Load4(hi), factors));
}

void MultiplyColorBytes4(ColorRGBA32* colors, const ColorRGBA32 m[4])
{
    __m128i cLow, cHigh, mLow, mHigh;
    Widen(Load4(colors), cLow, cHigh);
    Widen(Load4(m), mLow, mHigh);
    const auto product = [](__m128i c, __m128i k) {
        const __m128i x = _mm_add_epi16(_mm_mullo_epi16(c, k), _mm_set1_epi16(128));
        return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    };
    Store4(colors, _mm_packus_epi16(product(cLow, mLow), product(cHigh, mHigh)));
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
