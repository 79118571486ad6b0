// Each particle's place in the texture sheet's frame sequence: its start frame, plus the frame
// over its normalised age times the cycles, wrapped into [0, 1), then squeezed into one row for a
// single-row sheet. Four particles at a time, one loop per kind of frame curve, written with
// streaming stores: the geometry job reads the positions once, later, from another cache line.
#include "Runtime/Particles/Modules/UVModule.h"

#include <emmintrin.h>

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

// The row part of a single-row sheet: the position within [row·h, row·h + h).
struct RowSpan
{
    __m128 height;
    __m128 tilesY;
    __m128 lastRow;
    __m128 fixedRow;
    bool random = false;

    __m128 Apply(__m128 position, const ParticleSeedLanes4& seeds) const
    {
        __m128 row = fixedRow;
        if (random)
        {
            // A draw of exactly 1 would name the row past the last.
            row = _mm_min_ps(Floor4(_mm_mul_ps(GetParticleRandomValues4(seeds, kRowRandom), tilesY)), lastRow);
        }
        const __m128 start = _mm_mul_ps(row, height);
        const __m128 span = _mm_sub_ps(_mm_add_ps(start, height), start);
        return _mm_add_ps(start, _mm_mul_ps(position, span));
    }
};

template<bool SingleRow, class StartFrame, class FrameOverTime>
void EvaluateGroups(const ParticleSystemParticles& particles, size_t slots, float cycles, const StartFrame& startFrame,
    const FrameOverTime& frameOverTime, const RowSpan& rows, float* positions)
{
    const uint32_t* seeds = particles.randomSeed.data();
    const float* ages = particles.agePercent.data();
    const __m128 cycleCount = _mm_set1_ps(cycles);
    const __m128 zero = _mm_setzero_ps();
    const __m128 percent = _mm_set1_ps(0.01f);
    for (size_t i = 0; i < slots; i += 4)
    {
        // The seeds' product is shared by the group's two or three draws; a draw that a curve
        // kind does not read is left out by the compiler.
        const ParticleSeedLanes4 lanes = PrepareParticleSeedLanes4(seeds + i);
        const __m128 t = _mm_mul_ps(_mm_loadu_ps(ages + i), percent);
        const __m128 start = startFrame(zero, GetParticleRandomValues4(lanes, kStartFrameRandom));
        const __m128 frame = frameOverTime(t, GetParticleRandomValues4(lanes, kFrameOverTimeRandom));
        __m128 position = Fraction4(_mm_add_ps(start, _mm_mul_ps(frame, cycleCount)));
        if constexpr (SingleRow)
            position = rows.Apply(position, lanes);
        _mm_stream_ps(positions + i, position);
    }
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
    const size_t slots = (particles.GetParticleCount() + 3) & ~size_t(3);
    if (slots == 0)
        return;
    const bool singleRow = mode != 1 && animationType == 1;
    const float tilesXf = float(GetSheetTilesX());
    const float tilesYf = float(GetSheetTilesY());
    RowSpan rows;
    const float height = (1.0f / (tilesYf * tilesXf)) * tilesXf;
    rows.height = _mm_set1_ps(height);
    rows.tilesY = _mm_set1_ps(tilesYf);
    rows.lastRow = _mm_set1_ps(tilesYf - 1.0f);
    rows.fixedRow = _mm_set1_ps(float(rowIndex));
    rows.random = singleRow && randomRow;

    const bool constantCurves = frameOverTime.GetMode() == kMinMaxCurveScalar && startFrame.GetMode() == kMinMaxCurveScalar;
    if (constantCurves && !rows.random)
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
        const MinMaxCurveLanes start(startFrame);
        const MinMaxCurveLanes frame(frameOverTime);
        start.Visit([&](const auto& startLanes) {
            frame.Visit([&](const auto& frameLanes) {
                if (singleRow)
                    EvaluateGroups<true>(particles, slots, cycles, startLanes, frameLanes, rows, positions);
                else
                    EvaluateGroups<false>(particles, slots, cycles, startLanes, frameLanes, rows, positions);
            });
        });
    }
    // The streaming stores are weakly ordered: the job that reads the positions may run elsewhere.
    _mm_sfence();
}
