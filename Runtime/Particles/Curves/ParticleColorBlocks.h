#pragma once
// The colour modules' shared block evaluation: a MinMaxGradient read four particles at a time
// through the prepared breakpoint tables of its gradients, each module colour multiplied into the
// render colour buffer in exact 8-bit arithmetic; and the one-particle evaluation of the current
// colour, which reads the gradients' keys instead. Plain functions over the caller's data; any
// thread (the block passes run in the geometry jobs, several systems at once).
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>  // four particles a step: the lookups and the 8-bit arithmetic in 16-bit lanes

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
/// The groups below `sourceEnd` (a multiple of 4) take the colour they multiply from `source`
/// instead of the buffer, so that a first pass needs no copy of the particles' colours before it;
/// they are copied unchanged where the gradient tints nothing.
template<typename TimeFunction>
void UpdateColorsFromGradient(size_t count, const uint32_t* seeds, ColorRGBA32* colors, const MinMaxGradient& gradient,
    const OptimizedGradient forms[2], TimeFunction&& times, uint32_t property, const ColorRGBA32* source = nullptr,
    size_t sourceEnd = 0);

/// The gradient mode's block pass (one table, blend or fixed) over pairs of groups in eight lanes
/// where the processor has AVX2, each lane as the four-lane pass computes it: the times are
/// `ages` × `scale`, `source` and `sourceEnd` as for UpdateColorsFromGradient. Returns how many
/// particles it did (a multiple of 8, the rest for the four-lane pass), 0 without AVX2.
size_t MultiplyGradientColors8(const OptimizedGradient& form, bool blend, const float* ages, float scale, size_t count,
    const ColorRGBA32* source, size_t sourceEnd, ColorRGBA32* colors);

/// The random values of four particles' seeds plus `property` (their generators' first draws).
void DrawColorRandoms4(const uint32_t* seeds, uint32_t property, float r[4]);

/// The four-lane pieces of the block pass, in line so that the pass keeps its values in registers.
namespace ParticleColorLanes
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

inline __m128i Stepped4(const OptimizedGradient& form, __m128 time)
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

inline __m128i Interpolated4(const OptimizedGradient& form, __m128 time)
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

inline __m128i LerpByRandoms4(__m128i lo, __m128i hi, __m128 r)
{
    return Lerp4(lo, hi, _mm_cvttps_epi32(_mm_mul_ps(r, _mm_set1_ps(255.0f))));
}

// c × m / 255 rounded per channel: x = c × m + 128, (x + (x >> 8)) >> 8.
inline __m128i Multiply4(__m128i colors, __m128i m)
{
    __m128i cLow, cHigh, mLow, mHigh;
    Widen(colors, cLow, cHigh);
    Widen(m, mLow, mHigh);
    const auto product = [](__m128i c, __m128i k) {
        const __m128i x = _mm_add_epi16(_mm_mullo_epi16(c, k), _mm_set1_epi16(128));
        return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    };
    return _mm_packus_epi16(product(cLow, mLow), product(cHigh, mHigh));
}
} // namespace ParticleColorLanes

template<typename TimeFunction>
void UpdateColorsFromGradient(size_t count, const uint32_t* seeds, ColorRGBA32* colors, const MinMaxGradient& gradient,
    const OptimizedGradient forms[2], TimeFunction&& times, uint32_t property, const ColorRGBA32* source, size_t sourceEnd)
{
    using namespace ParticleColorLanes;
    if (count == 0)
        return;
    if (source == nullptr)
        sourceEnd = 0;
    const int16_t mode = gradient.GetMode();
    const Gradient* high = gradient.GetMaxGradient();
    const Gradient* low = gradient.GetMinGradient();
    const auto multiply = [colors, source, sourceEnd](size_t first, __m128i m) {
        const ColorRGBA32* from = first < sourceEnd ? source + first : colors + first;
        Store4(colors + first, Multiply4(Load4(from), m));
    };
    if (mode == kMinMaxGradientGradient && high != nullptr)
    {
        const bool blend = high->m_Mode == kGradientModeBlend;
        for (size_t first = 0; first < count; first += 4)
        {
            float t[4];
            times(first, t);
            const __m128 time = _mm_loadu_ps(t);
            multiply(first, blend ? Interpolated4(forms[0], time) : Stepped4(forms[0], time));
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
            const __m128 time = _mm_loadu_ps(t);
            const __m128i hi = highBlend ? Interpolated4(forms[0], time) : Stepped4(forms[0], time);
            const __m128i lo = lowBlend ? Interpolated4(forms[1], time) : Stepped4(forms[1], time);
            multiply(first, LerpByRandoms4(lo, hi, _mm_loadu_ps(r)));
        }
        return;
    }
    // The colour modes and the random colour of one gradient: what the keys give for r. A gradient
    // mode whose gradients are absent (nothing makes that, but nothing may read through it) tints nothing.
    if (mode != kMinMaxGradientColor && mode != kMinMaxGradientTwoColors && (high == nullptr || mode != kMinMaxGradientRandomColor))
    {
        for (size_t first = 0; first < sourceEnd && first < count; first += 4)
            Store4(colors + first, Load4(source + first));
        return;
    }
    for (size_t first = 0; first < count; first += 4)
    {
        float r[4];
        DrawColorRandoms4(&seeds[first], property, r);
        ColorRGBA32 m[4];
        gradient.Evaluate4(r, r, m);
        multiply(first, Load4(m));
    }
}
