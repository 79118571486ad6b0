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

// a + (d × f + 128) >> 8 in 16-bit lanes, the low byte kept: the four-lane lerp with its step
// d = b − a taken ahead.
__attribute__((always_inline, target("avx2"))) inline __m256i LerpStep8(__m256i a, __m256i d, __m256i f)
{
    const __m256i step = _mm256_srai_epi16(_mm256_add_epi16(_mm256_mullo_epi16(d, f), _mm256_set1_epi16(128)), 8);
    return _mm256_and_si256(_mm256_add_epi16(a, step), _mm256_set1_epi16(0x00FF));
}

__attribute__((always_inline, target("avx2"))) inline __m256i Product8(__m256i c, __m256i k)
{
    const __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(c, k), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

__attribute__((always_inline, target("avx2"))) inline __m256i Multiply8(__m256i colors, __m256i m)
{
    __m256i cLow, cHigh, mLow, mHigh;
    Widen8(colors, cLow, cHigh);
    Widen8(m, mLow, mHigh);
    return _mm256_packus_epi16(Product8(cLow, mLow), Product8(cHigh, mHigh));
}

// The table's segments ready for eight lanes: per breakpoint k its colour widened to 16-bit
// channels as Lerp8 lays them out, the step to it from breakpoint k − 1, and the times.
struct GradientSegments8
{
    __m256i colors16[OptimizedGradient::kMaxBreakpoints];
    __m256i steps16[OptimizedGradient::kMaxBreakpoints];
    int32_t n;
};

__attribute__((target("avx2"))) void PrepareSegments8(const OptimizedGradient& form, GradientSegments8& out)
{
    out.n = form.count < OptimizedGradient::kMaxBreakpoints ? form.count : OptimizedGradient::kMaxBreakpoints;
    for (int32_t k = 0; k < out.n; ++k)
    {
        __m256i low, high;
        Widen8(_mm256_set1_epi32(int32_t(form.colors[k])), low, high);
        out.colors16[k] = low;  // every lane holds the same colour: both halves alike
        __m256i before = low;
        if (k > 0)
            Widen8(_mm256_set1_epi32(int32_t(form.colors[k - 1])), before, high);
        out.steps16[k] = _mm256_sub_epi16(low, before);
    }
}

// The table at eight times. A group of four whose lanes all lie past every breakpoint is white, as
// the four-lane search finds; each other lane takes the segment (blend) or breakpoint (fixed) it
// falls in, which the search's start does not change: the first k from the start whose time the
// lane is below, else the last. Blend mode picks each lane's segment first and lerps once, with the
// four-lane lerp's operations on that segment's values.
__attribute__((always_inline, target("avx2"))) inline __m256i Table8(const OptimizedGradient& form, const GradientSegments8& segments,
    bool blend, __m256 time)
{
    const int32_t n = segments.n;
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
    const __m256i whiteHalves = _mm256_set_epi64x((reached & 0xF0) == 0 ? -1 : 0, (reached & 0xF0) == 0 ? -1 : 0,
        (reached & 0x0F) == 0 ? -1 : 0, (reached & 0x0F) == 0 ? -1 : 0);
    __m256 done = _mm256_cmp_ps(time, _mm256_set1_ps(form.times[j]), _CMP_LT_OQ);
    if (!blend)
    {
        __m256i result = _mm256_set1_epi32(int32_t(form.colors[j]));
        for (int32_t k = j + 1; k < n && _mm256_movemask_ps(done) != 0xFF; ++k)
        {
            result = _mm256_castps_si256(
                _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_set1_epi32(int32_t(form.colors[k]))), _mm256_castsi256_ps(result), done));
            done = _mm256_or_ps(done, _mm256_cmp_ps(time, _mm256_set1_ps(form.times[k]), _CMP_LT_OQ));
        }
        return _mm256_or_si256(result, whiteHalves);
    }
    // Per lane: the segment's start time, inverse width, start colour and step, in the 16-bit
    // layout's two halves (lanes 0, 1 | 4, 5 and 2, 3 | 6, 7).
    __m256 start = _mm256_set1_ps(form.times[j - 1]);
    __m256 inverse = _mm256_set1_ps(form.inverseIntervals[j]);
    __m256i aLow = segments.colors16[j - 1];
    __m256i aHigh = aLow;
    __m256i dLow = segments.steps16[j];
    __m256i dHigh = dLow;
    for (int32_t k = j + 1; k < n && _mm256_movemask_ps(done) != 0xFF; ++k)
    {
        start = _mm256_blendv_ps(_mm256_set1_ps(form.times[k - 1]), start, done);
        inverse = _mm256_blendv_ps(_mm256_set1_ps(form.inverseIntervals[k]), inverse, done);
        const __m256i keep = _mm256_castps_si256(done);
        const __m256i keepLow = _mm256_unpacklo_epi32(keep, keep);
        const __m256i keepHigh = _mm256_unpackhi_epi32(keep, keep);
        aLow = _mm256_blendv_epi8(segments.colors16[k - 1], aLow, keepLow);
        aHigh = _mm256_blendv_epi8(segments.colors16[k - 1], aHigh, keepHigh);
        dLow = _mm256_blendv_epi8(segments.steps16[k], dLow, keepLow);
        dHigh = _mm256_blendv_epi8(segments.steps16[k], dHigh, keepHigh);
        done = _mm256_or_ps(done, _mm256_cmp_ps(time, _mm256_set1_ps(form.times[k]), _CMP_LT_OQ));
    }
    const __m256 into = _mm256_min_ps(_mm256_set1_ps(1.0f), _mm256_max_ps(_mm256_setzero_ps(), _mm256_sub_ps(time, start)));
    const __m256i factors = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_mul_ps(into, inverse), _mm256_set1_ps(255.0f)));
    const __m256i wrapped = _mm256_srai_epi32(_mm256_slli_epi32(factors, 16), 16);
    const __m256i packed = _mm256_packs_epi32(wrapped, wrapped);
    const __m256i pairs = _mm256_unpacklo_epi16(packed, packed);
    const __m256i fLow = _mm256_unpacklo_epi32(pairs, pairs);
    const __m256i fHigh = _mm256_unpackhi_epi32(pairs, pairs);
    return _mm256_or_si256(_mm256_packus_epi16(LerpStep8(aLow, dLow, fLow), LerpStep8(aHigh, dHigh, fHigh)), whiteHalves);
}

__attribute__((target("avx2"))) size_t MultiplyGradientColorsAvx2(const OptimizedGradient& form, bool blend, const float* ages, float scale,
    size_t count, const ColorRGBA32* source, size_t sourceEnd, ColorRGBA32* colors)
{
    GradientSegments8 segments;
    PrepareSegments8(form, segments);
    const __m256 k = _mm256_set1_ps(scale);
    size_t first = 0;
    for (; first + 4 < count; first += 8)
    {
        const __m256 time = _mm256_mul_ps(_mm256_loadu_ps(ages + first), k);
        const ColorRGBA32* low = first < sourceEnd ? source + first : colors + first;
        const ColorRGBA32* high = first + 4 < sourceEnd ? source + first + 4 : colors + first + 4;
        const __m256i stored = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))), _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(colors + first), Multiply8(stored, Table8(form, segments, blend, time)));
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
