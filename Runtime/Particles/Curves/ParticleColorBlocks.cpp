#include "Runtime/Particles/Curves/ParticleColorBlocks.h"

#include <cmath>
#include <immintrin.h>  // the eight-lane gradient pass where the processor has AVX2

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

namespace
{
// Eight lanes, two groups of four: the four-lane operations lane by lane (the 16-bit and 8-bit
// steps stay inside each 128-bit half, as the four-lane layout has them), so the bytes are the same.
__attribute__((always_inline, target("avx2"))) inline void Widen8(__m256i colors, __m256i& low, __m256i& high)
{
    const __m256i zero = _mm256_setzero_si256();
    low = _mm256_unpacklo_epi8(colors, zero);
    high = _mm256_unpackhi_epi8(colors, zero);
}

__attribute__((always_inline, target("avx2"))) inline __m256i LerpHalf8(__m256i a, __m256i b, __m256i f)
{
    const __m256i step = _mm256_srai_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(b, a), f), _mm256_set1_epi16(128)), 8);
    return _mm256_and_si256(_mm256_add_epi16(a, step), _mm256_set1_epi16(0x00FF));
}

__attribute__((always_inline, target("avx2"))) inline __m256i Product8(__m256i c, __m256i k)
{
    const __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(c, k), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

__attribute__((always_inline, target("avx2"))) inline __m256i Lerp8(__m256i a, __m256i b, __m256i factors)
{
    __m256i aLow, aHigh, bLow, bHigh;
    Widen8(a, aLow, aHigh);
    Widen8(b, bLow, bHigh);
    const __m256i wrapped = _mm256_srai_epi32(_mm256_slli_epi32(factors, 16), 16);
    const __m256i packed = _mm256_packs_epi32(wrapped, wrapped);
    const __m256i pairs = _mm256_unpacklo_epi16(packed, packed);
    const __m256i fLow = _mm256_unpacklo_epi32(pairs, pairs);
    const __m256i fHigh = _mm256_unpackhi_epi32(pairs, pairs);
    return _mm256_packus_epi16(LerpHalf8(aLow, bLow, fLow), LerpHalf8(aHigh, bHigh, fHigh));
}

__attribute__((always_inline, target("avx2"))) inline __m256i Multiply8(__m256i colors, __m256i m)
{
    __m256i cLow, cHigh, mLow, mHigh;
    Widen8(colors, cLow, cHigh);
    Widen8(m, mLow, mHigh);
    return _mm256_packus_epi16(Product8(cLow, mLow), Product8(cHigh, mHigh));
}

__attribute__((always_inline, target("avx2"))) inline __m256i Select8(__m256i mask, __m256i chosen, __m256i kept)
{
    return _mm256_or_si256(_mm256_and_si256(mask, chosen), _mm256_andnot_si256(mask, kept));
}

// The table at eight times. A group of four whose lanes all lie past every breakpoint is white, as
// the four-lane search finds; each other lane takes the segment (blend) or breakpoint (fixed) it
// falls in, which the search's start does not change.
__attribute__((always_inline, target("avx2"))) inline __m256i Table8(const OptimizedGradient& form, bool blend, __m256 time)
{
    const int32_t n = form.count < OptimizedGradient::kMaxBreakpoints ? form.count : OptimizedGradient::kMaxBreakpoints;
    const __m256i white = _mm256_set1_epi32(-1);
    const int32_t from = blend ? 1 : 0;
    if (n <= from)
        return white;
    int32_t reached = 0;
    int32_t j = n;
    for (int32_t k = from; k < n; ++k)
    {
        const int32_t lanes = _mm256_movemask_ps(_mm256_cmp_ps(time, _mm256_set1_ps(form.times[k]), _CMP_LE_OQ));
        if (lanes != 0 && j == n)
            j = k;
        reached |= lanes;
    }
    if (j >= n)
        return white;
    __m256i result = white;
    __m256i done = _mm256_setzero_si256();
    for (int32_t k = j; k < n && _mm256_movemask_ps(_mm256_castsi256_ps(done)) != 0xFF; ++k)
    {
        __m256i value;
        if (blend)
        {
            const __m256 into = _mm256_min_ps(_mm256_set1_ps(1.0f),
                _mm256_max_ps(_mm256_setzero_ps(), _mm256_sub_ps(time, _mm256_set1_ps(form.times[k - 1]))));
            const __m256i factors = _mm256_cvttps_epi32(
                _mm256_mul_ps(_mm256_mul_ps(into, _mm256_set1_ps(form.inverseIntervals[k])), _mm256_set1_ps(255.0f)));
            value = Lerp8(_mm256_set1_epi32(int32_t(form.colors[k - 1])), _mm256_set1_epi32(int32_t(form.colors[k])), factors);
        }
        else
            value = _mm256_set1_epi32(int32_t(form.colors[k]));
        result = Select8(done, result, value);
        done = _mm256_or_si256(done, _mm256_castps_si256(_mm256_cmp_ps(time, _mm256_set1_ps(form.times[k]), _CMP_LT_OQ)));
    }
    const __m256i whiteHalves = _mm256_set_epi64x((reached & 0xF0) == 0 ? -1 : 0, (reached & 0xF0) == 0 ? -1 : 0,
        (reached & 0x0F) == 0 ? -1 : 0, (reached & 0x0F) == 0 ? -1 : 0);
    return _mm256_or_si256(result, whiteHalves);
}

__attribute__((target("avx2"))) size_t MultiplyGradientColorsAvx2(const OptimizedGradient& form, bool blend, const float* ages, float scale,
    size_t count, const ColorRGBA32* source, size_t sourceEnd, ColorRGBA32* colors)
{
    const __m256 k = _mm256_set1_ps(scale);
    size_t first = 0;
    for (; first + 4 < count; first += 8)
    {
        const __m256 time = _mm256_mul_ps(_mm256_loadu_ps(ages + first), k);
        const ColorRGBA32* low = first < sourceEnd ? source + first : colors + first;
        const ColorRGBA32* high = first + 4 < sourceEnd ? source + first + 4 : colors + first + 4;
        const __m256i stored = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))), _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(colors + first), Multiply8(stored, Table8(form, blend, time)));
    }
    return first;
}
} // namespace

size_t MultiplyGradientColors8(const OptimizedGradient& form, bool blend, const float* ages, float scale, size_t count,
    const ColorRGBA32* source, size_t sourceEnd, ColorRGBA32* colors)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (!avx2)
        return 0;
    if (source == nullptr)
        sourceEnd = 0;
    return MultiplyGradientColorsAvx2(form, blend, ages, scale, count, source, sourceEnd, colors);
}
