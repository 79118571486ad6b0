// Each particle's place in the texture sheet's frame sequence: its start frame, plus the frame
// over its normalised age times the cycles, wrapped into [0, 1), then squeezed into one row for a
// single-row sheet. One loop per kind of the two curves and of rows, chosen once per call, in the
// widest vector lanes the processor has (16, 8 or 4 particles a step), written with streaming
// stores: the geometry job reads the positions once, later, from another cache line. Every width
// takes the same operations in the same order (the tree builds without contraction into fused
// multiply-adds), so a particle's position has the same bits whichever loop computed it.
#include "Runtime/Particles/Modules/UVModule.h"

#include <immintrin.h>

#include "Runtime/Particles/Curves/OptimizedPolyCurveLanes.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
constexpr uint32_t kStartFrameRandom = 0x56B3DBB0u;
constexpr uint32_t kFrameOverTimeRandom = 0x13740583u;
constexpr uint32_t kRowRandom = 0xAF502044u;

// floor(x) lane by lane in SSE2: truncation, one less where that rounded up; a value of 2^23 or
// more (or no number) is whole already and kept, so NaN stays NaN for the consumer to catch.
inline __m128 Floor4(__m128 x)
{
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    const __m128 small = _mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f));
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    const __m128 floored = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, x), _mm_set1_ps(1.0f)));
    return _mm_or_ps(_mm_and_ps(small, floored), _mm_andnot_ps(small, x));
}

inline __m128 Fraction4(__m128 x)
{
    return _mm_sub_ps(x, Floor4(x));
}

inline float Fraction(float x)
{
    alignas(16) float out[4];
    _mm_store_ps(out, Fraction4(_mm_set1_ps(x)));
    return out[0];
}

enum class SheetRows
{
    Whole,
    FixedRow,
    RandomRow,
};

// The row piece of a single-row sheet: the position within [row·h, row·h + h).
struct RowSpan
{
    __m128 height;
    __m128 tilesY;
    __m128 lastRow;
    __m128 fixedRow;

    template<SheetRows Rows>
    __attribute__((always_inline)) __m128 Apply(__m128 position, const ParticleSeedLanes4& seeds) const
    {
        __m128 row = fixedRow;
        if constexpr (Rows == SheetRows::RandomRow)
        {
            // A draw of exactly 1 would name the row past the last.
            row = _mm_min_ps(Floor4(_mm_mul_ps(GetParticleRandomValues4(seeds, kRowRandom), tilesY)), lastRow);
        }
        const __m128 start = _mm_mul_ps(row, height);
        const __m128 span = _mm_sub_ps(_mm_add_ps(start, height), start);
        return _mm_add_ps(start, _mm_mul_ps(position, span));
    }
};

template<SheetRows Rows, class StartFrame, class FrameOverTime>
void EvaluateGroups(const ParticleSystemParticles& particles, size_t begin, size_t end, float cycles, const StartFrame& startFrame,
    const FrameOverTime& frameOverTime, const RowSpan& rows, float* positions)
{
    const uint32_t* seeds = particles.randomSeed.data();
    const float* ages = particles.agePercent.data();
    const __m128 cycleCount = _mm_set1_ps(cycles);
    const __m128 zero = _mm_setzero_ps();
    const __m128 percent = _mm_set1_ps(0.01f);
    for (size_t i = begin; i < end; i += 4)
    {
        // The seeds' product is shared by the group's two or three draws; a draw that a curve
        // kind does not read is left out by the compiler.
        const ParticleSeedLanes4 lanes = PrepareParticleSeedLanes4(seeds + i);
        const __m128 t = _mm_mul_ps(_mm_loadu_ps(ages + i), percent);
        const __m128 start = startFrame(zero, GetParticleRandomValues4(lanes, kStartFrameRandom));
        const __m128 frame = frameOverTime(t, GetParticleRandomValues4(lanes, kFrameOverTimeRandom));
        __m128 position = Fraction4(_mm_add_ps(start, _mm_mul_ps(frame, cycleCount)));
        if constexpr (Rows != SheetRows::Whole)
            position = rows.Apply<Rows>(position, lanes);
        _mm_stream_ps(positions + i, position);
    }
}

// Four lanes over [begin, end), the curves' kinds and the rows chosen here.
void EvaluateSheet4(SheetRows sheetRows, const ParticleSystemParticles& particles, const MinMaxCurve& startCurve,
    const MinMaxCurve& frameCurve, float cycles, const RowSpan& rows, float* positions, size_t begin, size_t end)
{
    if (begin == end)
        return;
    const MinMaxCurveLanes start(startCurve);
    const MinMaxCurveLanes frame(frameCurve);
    start.Visit([&](const auto& startLanes) {
        frame.Visit([&](const auto& frameLanes) {
            switch (sheetRows)
            {
            case SheetRows::Whole:
                EvaluateGroups<SheetRows::Whole>(particles, begin, end, cycles, startLanes, frameLanes, rows, positions);
                return;
            case SheetRows::FixedRow:
                EvaluateGroups<SheetRows::FixedRow>(particles, begin, end, cycles, startLanes, frameLanes, rows, positions);
                return;
            case SheetRows::RandomRow:
                EvaluateGroups<SheetRows::RandomRow>(particles, begin, end, cycles, startLanes, frameLanes, rows, positions);
                return;
            }
        });
    });
}

// Which evaluator a curve takes in the wide passes: the rule of MinMaxCurveLanes.
enum class SheetCurveKind
{
    Constant,
    TwoConstants,
    Form,
    TwoForms,
    General,
};

SheetCurveKind SheetCurveKindOf(const MinMaxCurve& curve)
{
    const int16_t mode = curve.GetMode();
    if (mode == kMinMaxCurveScalar)
        return SheetCurveKind::Constant;
    if (mode == kMinMaxCurveTwoScalars)
        return SheetCurveKind::TwoConstants;
    if (curve.IsOptimized() && mode == kMinMaxCurveCurve)
        return SheetCurveKind::Form;
    if (curve.IsOptimized() && mode == kMinMaxCurveTwoCurves)
        return SheetCurveKind::TwoForms;
    return SheetCurveKind::General;
}

// ---- eight lanes (AVX2) ----

struct SeedLanes8
{
    __m256i seeds;
    __m256i products;
};

__attribute__((always_inline, target("avx2"))) inline SeedLanes8 PrepareSeedLanes8(const uint32_t* seeds)
{
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seeds));
    return SeedLanes8{s, _mm256_mullo_epi32(s, _mm256_set1_epi32(int32_t(particle_random_detail::kParticleRandomSeedCubed)))};
}

// GetParticleRandomValues4's steps on eight seeds.
__attribute__((always_inline, target("avx2"))) inline __m256 DrawRandom8(const SeedLanes8& lanes, uint32_t property)
{
    using namespace particle_random_detail;
    const __m256i x = _mm256_add_epi32(lanes.seeds, _mm256_set1_epi32(int32_t(property)));
    const uint32_t propertyTerm = property * kParticleRandomSeedCubed + kParticleRandomSeedOffset;
    const __m256i w = _mm256_add_epi32(lanes.products, _mm256_set1_epi32(int32_t(propertyTerm)));
    const __m256i t = _mm256_xor_si256(x, _mm256_slli_epi32(x, 11));
    const __m256i word = _mm256_xor_si256(_mm256_xor_si256(w, _mm256_srli_epi32(w, 19)), _mm256_xor_si256(t, _mm256_srli_epi32(t, 8)));
    const __m256i low = _mm256_and_si256(word, _mm256_set1_epi32(0x7FFFFF));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(low), _mm256_set1_ps(kParticleRandomFloatScale));
}

// Floor4's values: rounding down gives -0 for -0 where Floor4 gives +0; adding +0 turns the one
// into the other and leaves every other value (NaN included) as it is.
__attribute__((always_inline, target("avx2"))) inline __m256 Floor8(__m256 x)
{
    return _mm256_add_ps(_mm256_round_ps(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), _mm256_setzero_ps());
}

// The evaluators of one curve kind, MinMaxCurveLanes' operations on eight lanes. Each is built
// from the curve inside the pass (its registers exist only there) and called as value(t, random).
template<SheetCurveKind Kind>
struct Curve8;

template<>
struct Curve8<SheetCurveKind::Constant>
{
    __m256 value;
    __attribute__((always_inline, target("avx2"))) explicit Curve8(const MinMaxCurve& curve) : value(_mm256_set1_ps(curve.GetScalar())) {}
    __attribute__((always_inline, target("avx2"))) __m256 operator()(__m256, __m256) const { return value; }
};

template<>
struct Curve8<SheetCurveKind::TwoConstants>
{
    __m256 low;
    __m256 span;
    __attribute__((always_inline, target("avx2"))) explicit Curve8(const MinMaxCurve& curve)
        : low(_mm256_set1_ps(curve.GetMinScalar())), span(_mm256_set1_ps(curve.GetScalar() - curve.GetMinScalar()))
    {
    }
    __attribute__((always_inline, target("avx2"))) __m256 operator()(__m256, __m256 random) const { return _mm256_add_ps(low, _mm256_mul_ps(span, random)); }
};

template<>
struct Curve8<SheetCurveKind::Form>
{
    SegmentSelectingPolyCurve8 form;
    __attribute__((always_inline, target("avx2"))) explicit Curve8(const MinMaxCurve& curve) { form.Set(curve.GetMaxCurve()->optimized); }
    __attribute__((always_inline, target("avx2"))) __m256 operator()(__m256 t, __m256) const { return form.Evaluate(t); }
};

template<>
struct Curve8<SheetCurveKind::TwoForms>
{
    SegmentSelectingPolyCurve8 high;
    SegmentSelectingPolyCurve8 low;
    __attribute__((always_inline, target("avx2"))) explicit Curve8(const MinMaxCurve& curve)
    {
        high.Set(curve.GetMaxCurve()->optimized);
        low.Set(curve.GetMinCurve()->optimized);
    }
    __attribute__((always_inline, target("avx2"))) __m256 operator()(__m256 t, __m256 random) const
    {
        const __m256 h = high.Evaluate(t);
        const __m256 l = low.Evaluate(t);
        return _mm256_add_ps(l, _mm256_mul_ps(_mm256_sub_ps(h, l), random));
    }
};

template<>
struct Curve8<SheetCurveKind::General>
{
    const MinMaxCurve& curve;
    __attribute__((always_inline, target("avx2"))) explicit Curve8(const MinMaxCurve& c) : curve(c) {}
    __attribute__((always_inline, target("avx2"))) __m256 operator()(__m256 t, __m256 random) const
    {
        alignas(32) float times[8];
        alignas(32) float randoms[8];
        alignas(32) float out[8];
        _mm256_store_ps(times, t);
        _mm256_store_ps(randoms, random);
        curve.Evaluate4(times, randoms, out);
        curve.Evaluate4(times + 4, randoms + 4, out + 4);
        return _mm256_load_ps(out);
    }
};

// What the wide passes read besides the curves.
struct SheetPass
{
    const uint32_t* seeds;
    const float* ages;
    float* positions;
    float cycles;
    float rowHeight;
    float tilesY;
    float lastRow;
    float fixedRow;
};

// Positions of the 32-byte aligned groups of eight in [begin, end).
template<SheetCurveKind StartKind, SheetCurveKind FrameKind, SheetRows Rows>
__attribute__((target("avx2"))) void EvaluateGroups8(const SheetPass& pass, const MinMaxCurve& startCurve, const MinMaxCurve& frameCurve, size_t begin, size_t end)
{
    const Curve8<StartKind> startFrame(startCurve);
    const Curve8<FrameKind> frameOverTime(frameCurve);
    const __m256 cycles = _mm256_set1_ps(pass.cycles);
    const __m256 percent = _mm256_set1_ps(0.01f);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 height = _mm256_set1_ps(pass.rowHeight);
    const __m256 tilesY = _mm256_set1_ps(pass.tilesY);
    const __m256 lastRow = _mm256_set1_ps(pass.lastRow);
    const __m256 fixedStart = _mm256_mul_ps(_mm256_set1_ps(pass.fixedRow), height);
    const __m256 fixedSpan = _mm256_sub_ps(_mm256_add_ps(fixedStart, height), fixedStart);
    // In locals: the tree builds without strict aliasing, and the stores would reload them.
    const uint32_t* const seeds = pass.seeds;
    const float* const ages = pass.ages;
    float* const positions = pass.positions;
    for (size_t i = begin; i < end; i += 8)
    {
        // Draws that a curve kind does not read are left out by the compiler.
        const SeedLanes8 lanes = PrepareSeedLanes8(seeds + i);
        const __m256 t = _mm256_mul_ps(_mm256_loadu_ps(ages + i), percent);
        const __m256 start = startFrame(zero, DrawRandom8(lanes, kStartFrameRandom));
        const __m256 frame = frameOverTime(t, DrawRandom8(lanes, kFrameOverTimeRandom));
        const __m256 x = _mm256_add_ps(start, _mm256_mul_ps(frame, cycles));
        __m256 position = _mm256_sub_ps(x, Floor8(x));
        if constexpr (Rows == SheetRows::FixedRow)
            position = _mm256_add_ps(fixedStart, _mm256_mul_ps(position, fixedSpan));
        if constexpr (Rows == SheetRows::RandomRow)
        {
            const __m256 row = _mm256_min_ps(Floor8(_mm256_mul_ps(DrawRandom8(lanes, kRowRandom), tilesY)), lastRow);
            const __m256 rowStart = _mm256_mul_ps(row, height);
            const __m256 span = _mm256_sub_ps(_mm256_add_ps(rowStart, height), rowStart);
            position = _mm256_add_ps(rowStart, _mm256_mul_ps(position, span));
        }
        _mm256_stream_ps(positions + i, position);
    }
}

// ---- sixteen lanes (AVX-512) ----
// The eight-lane pass's operations on sixteen lanes; a mask picks a curve's segment where the
// eight lanes blend. The zero-masked forms of the shifts and conversions, with every lane kept,
// are the plain instructions: the plain intrinsics start from an undefined register that the
// compiler warns about.
constexpr __mmask16 kAll16 = 0xFFFF;

struct SeedLanes16
{
    __m512i seeds;
    __m512i products;
};

__attribute__((always_inline, target("avx512f"))) inline SeedLanes16 PrepareSeedLanes16(const uint32_t* seeds)
{
    const __m512i s = _mm512_loadu_si512(seeds);
    return SeedLanes16{s, _mm512_mullo_epi32(s, _mm512_set1_epi32(int32_t(particle_random_detail::kParticleRandomSeedCubed)))};
}

__attribute__((always_inline, target("avx512f"))) inline __m512 DrawRandom16(const SeedLanes16& lanes, uint32_t property)
{
    using namespace particle_random_detail;
    const __m512i x = _mm512_add_epi32(lanes.seeds, _mm512_set1_epi32(int32_t(property)));
    const uint32_t propertyTerm = property * kParticleRandomSeedCubed + kParticleRandomSeedOffset;
    const __m512i w = _mm512_add_epi32(lanes.products, _mm512_set1_epi32(int32_t(propertyTerm)));
    const __m512i t = _mm512_xor_si512(x, _mm512_maskz_slli_epi32(kAll16, x, 11));
    const __m512i word = _mm512_xor_si512(_mm512_xor_si512(w, _mm512_maskz_srli_epi32(kAll16, w, 19)), _mm512_xor_si512(t, _mm512_maskz_srli_epi32(kAll16, t, 8)));
    const __m512i low = _mm512_and_si512(word, _mm512_set1_epi32(0x7FFFFF));
    return _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(kAll16, low), _mm512_set1_ps(kParticleRandomFloatScale));
}

// Floor8's values.
__attribute__((always_inline, target("avx512f"))) inline __m512 Floor16(__m512 x)
{
    return _mm512_add_ps(_mm512_maskz_roundscale_ps(kAll16, x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), _mm512_setzero_ps());
}

// A closed form with the segment chosen per lane first: the multiplies and adds of the four-lane
// form, in its order, for the segment that form selects (a NaN time takes the first).
struct PolyCurve16
{
    __m512 coefficients[2][4];
    __m512 split;

    __attribute__((always_inline, target("avx512f"))) void Set(const OptimizedPolyCurve& form)
    {
        for (int s = 0; s < 2; ++s)
        {
            coefficients[s][0] = _mm512_set1_ps(form.segments[s].a);
            coefficients[s][1] = _mm512_set1_ps(form.segments[s].b);
            coefficients[s][2] = _mm512_set1_ps(form.segments[s].c);
            coefficients[s][3] = _mm512_set1_ps(form.segments[s].d);
        }
        split = _mm512_set1_ps(form.split);
    }

    __attribute__((always_inline, target("avx512f"))) __m512 Evaluate(__m512 time) const
    {
        const __mmask16 after = _mm512_cmp_ps_mask(time, split, _CMP_GT_OQ);
        const __m512 u = _mm512_mask_sub_ps(time, after, time, split);
        __m512 v = _mm512_add_ps(_mm512_mul_ps(Pick(after, 0), u), Pick(after, 1));
        v = _mm512_add_ps(_mm512_mul_ps(v, u), Pick(after, 2));
        return _mm512_add_ps(_mm512_mul_ps(v, u), Pick(after, 3));
    }

    __attribute__((always_inline, target("avx512f"))) __m512 Pick(__mmask16 after, int k) const
    {
        return _mm512_mask_blend_ps(after, coefficients[0][k], coefficients[1][k]);
    }
};

template<SheetCurveKind Kind>
struct Curve16;

template<>
struct Curve16<SheetCurveKind::Constant>
{
    __m512 value;
    __attribute__((always_inline, target("avx512f"))) explicit Curve16(const MinMaxCurve& curve) : value(_mm512_set1_ps(curve.GetScalar())) {}
    __attribute__((always_inline, target("avx512f"))) __m512 operator()(__m512, __m512) const { return value; }
};

template<>
struct Curve16<SheetCurveKind::TwoConstants>
{
    __m512 low;
    __m512 span;
    __attribute__((always_inline, target("avx512f"))) explicit Curve16(const MinMaxCurve& curve)
        : low(_mm512_set1_ps(curve.GetMinScalar())), span(_mm512_set1_ps(curve.GetScalar() - curve.GetMinScalar()))
    {
    }
    __attribute__((always_inline, target("avx512f"))) __m512 operator()(__m512, __m512 random) const { return _mm512_add_ps(low, _mm512_mul_ps(span, random)); }
};

template<>
struct Curve16<SheetCurveKind::Form>
{
    PolyCurve16 form;
    __attribute__((always_inline, target("avx512f"))) explicit Curve16(const MinMaxCurve& curve) { form.Set(curve.GetMaxCurve()->optimized); }
    __attribute__((always_inline, target("avx512f"))) __m512 operator()(__m512 t, __m512) const { return form.Evaluate(t); }
};

template<>
struct Curve16<SheetCurveKind::TwoForms>
{
    PolyCurve16 high;
    PolyCurve16 low;
    __attribute__((always_inline, target("avx512f"))) explicit Curve16(const MinMaxCurve& curve)
    {
        high.Set(curve.GetMaxCurve()->optimized);
        low.Set(curve.GetMinCurve()->optimized);
    }
    __attribute__((always_inline, target("avx512f"))) __m512 operator()(__m512 t, __m512 random) const
    {
        const __m512 h = high.Evaluate(t);
        const __m512 l = low.Evaluate(t);
        return _mm512_add_ps(l, _mm512_mul_ps(_mm512_sub_ps(h, l), random));
    }
};

template<>
struct Curve16<SheetCurveKind::General>
{
    const MinMaxCurve& curve;
    __attribute__((always_inline, target("avx512f"))) explicit Curve16(const MinMaxCurve& c) : curve(c) {}
    __attribute__((always_inline, target("avx512f"))) __m512 operator()(__m512 t, __m512 random) const
    {
        alignas(64) float times[16];
        alignas(64) float randoms[16];
        alignas(64) float out[16];
        _mm512_store_ps(times, t);
        _mm512_store_ps(randoms, random);
        for (int k = 0; k < 16; k += 4)
            curve.Evaluate4(times + k, randoms + k, out + k);
        return _mm512_load_ps(out);
    }
};

// Positions of the 64-byte aligned groups of sixteen in [begin, end).
template<SheetCurveKind StartKind, SheetCurveKind FrameKind, SheetRows Rows>
__attribute__((target("avx512f"))) void EvaluateGroups16(const SheetPass& pass, const MinMaxCurve& startCurve, const MinMaxCurve& frameCurve, size_t begin, size_t end)
{
    const Curve16<StartKind> startFrame(startCurve);
    const Curve16<FrameKind> frameOverTime(frameCurve);
    const __m512 cycles = _mm512_set1_ps(pass.cycles);
    const __m512 percent = _mm512_set1_ps(0.01f);
    const __m512 zero = _mm512_setzero_ps();
    const __m512 height = _mm512_set1_ps(pass.rowHeight);
    const __m512 tilesY = _mm512_set1_ps(pass.tilesY);
    const __m512 lastRow = _mm512_set1_ps(pass.lastRow);
    const __m512 fixedStart = _mm512_mul_ps(_mm512_set1_ps(pass.fixedRow), height);
    const __m512 fixedSpan = _mm512_sub_ps(_mm512_add_ps(fixedStart, height), fixedStart);
    const uint32_t* const seeds = pass.seeds;
    const float* const ages = pass.ages;
    float* const positions = pass.positions;
    for (size_t i = begin; i < end; i += 16)
    {
        const SeedLanes16 lanes = PrepareSeedLanes16(seeds + i);
        const __m512 t = _mm512_mul_ps(_mm512_loadu_ps(ages + i), percent);
        const __m512 start = startFrame(zero, DrawRandom16(lanes, kStartFrameRandom));
        const __m512 frame = frameOverTime(t, DrawRandom16(lanes, kFrameOverTimeRandom));
        const __m512 x = _mm512_add_ps(start, _mm512_mul_ps(frame, cycles));
        __m512 position = _mm512_sub_ps(x, Floor16(x));
        if constexpr (Rows == SheetRows::FixedRow)
            position = _mm512_add_ps(fixedStart, _mm512_mul_ps(position, fixedSpan));
        if constexpr (Rows == SheetRows::RandomRow)
        {
            const __m512 row = _mm512_maskz_min_ps(kAll16, Floor16(_mm512_mul_ps(DrawRandom16(lanes, kRowRandom), tilesY)), lastRow);
            const __m512 rowStart = _mm512_mul_ps(row, height);
            const __m512 span = _mm512_sub_ps(_mm512_add_ps(rowStart, height), rowStart);
            position = _mm512_add_ps(rowStart, _mm512_mul_ps(position, span));
        }
        _mm512_stream_ps(positions + i, position);
    }
}

// The pass of one combination of kinds, chosen once per call.
template<int Lanes, SheetCurveKind StartKind, SheetCurveKind FrameKind, SheetRows Rows>
void EvaluateGroupsWide(const SheetPass& pass, const MinMaxCurve& start, const MinMaxCurve& frame, size_t begin, size_t end)
{
    if constexpr (Lanes == 16)
        EvaluateGroups16<StartKind, FrameKind, Rows>(pass, start, frame, begin, end);
    else
        EvaluateGroups8<StartKind, FrameKind, Rows>(pass, start, frame, begin, end);
}

template<int Lanes, SheetCurveKind StartKind, SheetCurveKind FrameKind>
void EvaluateRowsWide(SheetRows rows, const SheetPass& pass, const MinMaxCurve& start, const MinMaxCurve& frame, size_t begin, size_t end)
{
    switch (rows)
    {
    case SheetRows::Whole: EvaluateGroupsWide<Lanes, StartKind, FrameKind, SheetRows::Whole>(pass, start, frame, begin, end); return;
    case SheetRows::FixedRow: EvaluateGroupsWide<Lanes, StartKind, FrameKind, SheetRows::FixedRow>(pass, start, frame, begin, end); return;
    case SheetRows::RandomRow: EvaluateGroupsWide<Lanes, StartKind, FrameKind, SheetRows::RandomRow>(pass, start, frame, begin, end); return;
    }
}

template<int Lanes, SheetCurveKind StartKind>
void EvaluateFramesWide(SheetRows rows, const SheetPass& pass, const MinMaxCurve& start, const MinMaxCurve& frame, size_t begin, size_t end)
{
    switch (SheetCurveKindOf(frame))
    {
    case SheetCurveKind::Constant: EvaluateRowsWide<Lanes, StartKind, SheetCurveKind::Constant>(rows, pass, start, frame, begin, end); return;
    case SheetCurveKind::TwoConstants: EvaluateRowsWide<Lanes, StartKind, SheetCurveKind::TwoConstants>(rows, pass, start, frame, begin, end); return;
    case SheetCurveKind::Form: EvaluateRowsWide<Lanes, StartKind, SheetCurveKind::Form>(rows, pass, start, frame, begin, end); return;
    case SheetCurveKind::TwoForms: EvaluateRowsWide<Lanes, StartKind, SheetCurveKind::TwoForms>(rows, pass, start, frame, begin, end); return;
    case SheetCurveKind::General: EvaluateRowsWide<Lanes, StartKind, SheetCurveKind::General>(rows, pass, start, frame, begin, end); return;
    }
}

// The wide lanes over the groups of `Lanes` in [begin, end), which the caller aligns to their width.
template<int Lanes>
void EvaluateSheetWide(SheetRows rows, const SheetPass& pass, const MinMaxCurve& start, const MinMaxCurve& frame, size_t begin, size_t end)
{
    switch (SheetCurveKindOf(start))
    {
    case SheetCurveKind::Constant: EvaluateFramesWide<Lanes, SheetCurveKind::Constant>(rows, pass, start, frame, begin, end); return;
    case SheetCurveKind::TwoConstants: EvaluateFramesWide<Lanes, SheetCurveKind::TwoConstants>(rows, pass, start, frame, begin, end); return;
    case SheetCurveKind::Form: EvaluateFramesWide<Lanes, SheetCurveKind::Form>(rows, pass, start, frame, begin, end); return;
    case SheetCurveKind::TwoForms: EvaluateFramesWide<Lanes, SheetCurveKind::TwoForms>(rows, pass, start, frame, begin, end); return;
    case SheetCurveKind::General: EvaluateFramesWide<Lanes, SheetCurveKind::General>(rows, pass, start, frame, begin, end); return;
    }
}

inline bool SheetProcessorHasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

void FillConstant(float* positions, size_t slots, float value)
{
    const __m128 v = _mm_set1_ps(value);
    for (size_t i = 0; i < slots; i += 4)
        _mm_stream_ps(positions + i, v);
}
} // namespace

void UVModule::EvaluateSheetPositions(const ParticleSystemParticles& particles, float* positions) const
{
    EvaluateSheetPositions(particles, positions, 16);
}

void UVModule::EvaluateSheetPositions(const ParticleSystemParticles& particles, float* positions, int widestLanes) const
{
    const size_t slots = (particles.GetParticleCount() + 3) & ~size_t(3);
    if (slots == 0)
        return;
    const bool singleRow = mode != 1 && animationType == 1;
    const SheetRows sheetRows = !singleRow ? SheetRows::Whole : (randomRow ? SheetRows::RandomRow : SheetRows::FixedRow);
    const float tilesXf = float(GetSheetTilesX());
    const float tilesYf = float(GetSheetTilesY());
    const float height = (1.0f / (tilesYf * tilesXf)) * tilesXf;
    RowSpan rows;
    rows.height = _mm_set1_ps(height);
    rows.tilesY = _mm_set1_ps(tilesYf);
    rows.lastRow = _mm_set1_ps(tilesYf - 1.0f);
    rows.fixedRow = _mm_set1_ps(float(rowIndex));

    const bool constantCurves = frameOverTime.GetMode() == kMinMaxCurveScalar && startFrame.GetMode() == kMinMaxCurveScalar;
    if (constantCurves && sheetRows != SheetRows::RandomRow)
    {
        float position = Fraction(startFrame.GetScalar() + frameOverTime.GetScalar() * cycles);
        if (singleRow)
        {
            const float start = float(rowIndex) * height;
            position = start + position * ((start + height) - start);
        }
        FillConstant(positions, slots, position);
    }
    else
    {
        int lanes = 4;
        if (widestLanes >= 16 && SheetProcessorHasAvx512())
            lanes = 16;
        else if (widestLanes >= 8 && ParticleProcessorHasAvx2())
            lanes = 8;
        // The wide lanes over the groups aligned to their width; four lanes before the first (the
        // buffer is 16-byte aligned) and after the last.
        size_t wideBegin = 0;
        size_t wideEnd = 0;
        if (lanes > 4)
        {
            const size_t bytes = size_t(lanes) * sizeof(float);
            const size_t misaligned = reinterpret_cast<uintptr_t>(positions) & (bytes - 1);
            wideBegin = misaligned == 0 ? 0 : (bytes - misaligned) / sizeof(float);
            wideBegin = wideBegin < slots ? wideBegin : slots;
            wideEnd = wideBegin + ((slots - wideBegin) & ~size_t(lanes - 1));
            const SheetPass pass{particles.randomSeed.data(), particles.agePercent.data(), positions, cycles, height, tilesYf,
                tilesYf - 1.0f, float(rowIndex)};
            if (lanes == 16)
                EvaluateSheetWide<16>(sheetRows, pass, startFrame, frameOverTime, wideBegin, wideEnd);
            else
                EvaluateSheetWide<8>(sheetRows, pass, startFrame, frameOverTime, wideBegin, wideEnd);
        }
        EvaluateSheet4(sheetRows, particles, startFrame, frameOverTime, cycles, rows, positions, 0, wideBegin);
        EvaluateSheet4(sheetRows, particles, startFrame, frameOverTime, cycles, rows, positions, wideEnd, slots);
    }
    // The streaming stores are weakly ordered: the job that reads the positions may run elsewhere.
    _mm_sfence();
}
