/*
 * Evaluates per-axis particle curves, either directly for four particles at a time or as integrals
 * over time for one. The random numbers drawn for each axis are the blend factors between a
 * curve's low and high side. ParticleAxisIntegral works in two steps: Build picks a constant,
 * optimized or general form and integrates it once, then Evaluate reads that form for any number
 * of times. One axis's mode can govern the others, so both routes also handle an axis that has no
 * curve of its own.
 */
#include "Runtime/Particles/Modules/ParticleCurveComponents.h"

#include "Runtime/Math/Random.h"
#include "Runtime/Particles/Random/ParticleRandom.h"

// The first index of r is the axis and the second the particle. The streams advance with each
// draw, so the order, axis 2 first and axis 0 last, decides which number an axis gets; changing it
// would alter the result for the same seeds.
void DrawParticleAxisRandoms4(const uint32_t seeds[4], uint32_t property, float r[3][4])
{
    Rand4 streams;
    SeedParticleRandomStream4(streams, seeds, property);
    uint32_t words[4];
    DrawParticleRandom4(streams, words, r[2]);
    DrawParticleRandom4(streams, words, r[1]);
    DrawParticleRandom4(streams, words, r[0]);
}

void EvaluateCurveAxis4(const MinMaxCurve& curve, bool optimized, MissingCurveAxis missing, const float t[4], const float r[4],
    float out[4])
{
    const MinMaxCurveObject* high = curve.GetMaxCurve();
    const MinMaxCurveObject* low = curve.GetMode() == kMinMaxCurveTwoCurves ? curve.GetMinCurve() : nullptr;
    // x's mode governs which curves are read, but a record the axis lacks is never dereferenced.
    if (high == nullptr)
    {
        // With kOwnMode the axis is evaluated by its own mode; otherwise its scalar fills all four
        // lanes and t and r are ignored.
        if (missing == MissingCurveAxis::kOwnMode)
            curve.Evaluate4(t, r, out);
        else
            out[0] = out[1] = out[2] = out[3] = curve.GetScalar();
        return;
    }
    // No scalar is multiplied in on this path, unlike the general one below, so the optimized
    // curves must already include it.
    if (optimized)
    {
        high->optimized.Evaluate4(t, out);
        if (low != nullptr)
        {
            float lo[4];
            low->optimized.Evaluate4(t, lo);
            for (int lane = 0; lane < 4; ++lane)
                out[lane] = lo[lane] + (out[lane] - lo[lane]) * r[lane];
        }
        return;
    }
    // With scalar 2 and curve values 1 (high) and 0.5 (low), the ends are 2 and 1, and r = 0.25
    // gives 1.25.
    const float scalar = curve.GetScalar();
    for (int lane = 0; lane < 4; ++lane)
    {
        out[lane] = high->curve.EvaluateWithoutCache(t[lane]) * scalar;
        if (low != nullptr)
        {
            const float lo = low->curve.EvaluateWithoutCache(t[lane]) * scalar;
            out[lane] = lo + (out[lane] - lo) * r[lane];
        }
    }
}

void ParticleAxisIntegral::SetConstants(const MinMaxCurve& curve, int16_t mode)
{
    kind = kConstant;
    random = mode == kMinMaxCurveTwoScalars;
    high = curve.GetScalar();
    // Without a random range both ends are equal.
    low = random ? curve.GetMinScalar() : high;
}

void ParticleAxisIntegral::Build(const MinMaxCurve& curve, int16_t governing, bool allOptimized, bool withDouble,
    MissingCurveAxis missing)
{
    m_WithDouble = withDouble;
    if (!IsCurveMode(governing))
    {
        SetConstants(curve, governing);
        return;
    }
    if (curve.GetMaxCurve() == nullptr)
    {
        const int16_t own = curve.GetMode();
        // A curve mode without a curve cannot be followed, so it falls back to the single scalar.
        // With kOwnMode, an axis set to two scalars keeps its random range.
        const bool ownConstant = missing == MissingCurveAxis::kScalar || IsCurveMode(own);
        SetConstants(curve, ownConstant ? int16_t(kMinMaxCurveScalar) : own);
        return;
    }
    random = curve.GetMode() == kMinMaxCurveTwoCurves && curve.GetMinCurve() != nullptr;
    if (allOptimized)
    {
        kind = kOptimized;
        optimizedSingle.FromMinMaxCurve(curve);
        optimizedSingle.Integrate();
        // Integration changes the polynomials in place, so the double integral starts from a fresh
        // copy of the curve.
        if (withDouble)
        {
            optimizedDouble.FromMinMaxCurve(curve);
            optimizedDouble.DoubleIntegrate();
        }
    }
    else
    {
        kind = kGeneral;
        generalSingle.FromMinMaxCurve(curve);
        generalSingle.Integrate();
        if (withDouble)
        {
            generalDouble.FromMinMaxCurve(curve);
            generalDouble.DoubleIntegrate();
        }
    }
}

// The same r blends both results, so they belong to one curve between low and high. For the curve
// kinds, twice is 0 unless Build was called with withDouble.
void ParticleAxisIntegral::Evaluate(float t, float r, float& single, float& twice) const
{
    float s1;
    float s0;
    float d1 = 0.0f;
    float d0 = 0.0f;
    switch (kind)
    {
    case kConstant:
        // A constant v integrates to v * t and then v * t * t / 2: with high 4 and t 3 that is 12
        // and 18.
        s1 = high * t;
        s0 = low * t;
        d1 = high * t * t * 0.5f;
        d0 = low * t * t * 0.5f;
        break;
    case kOptimized:
        s1 = optimizedSingle.max.EvaluateIntegrated(t);
        s0 = optimizedSingle.min.EvaluateIntegrated(t);
        if (m_WithDouble)
        {
            d1 = optimizedDouble.max.EvaluateDoubleIntegrated(t);
            d0 = optimizedDouble.min.EvaluateDoubleIntegrated(t);
        }
        break;
    default:
        s1 = generalSingle.max.EvaluateIntegrated(t);
        s0 = generalSingle.min.EvaluateIntegrated(t);
        if (m_WithDouble)
        {
            d1 = generalDouble.max.EvaluateDoubleIntegrated(t);
            d0 = generalDouble.min.EvaluateDoubleIntegrated(t);
        }
        break;
    }
    if (!random)
    {
        single = s1;
        twice = d1;
        return;
    }
    single = s0 + (s1 - s0) * r;
    twice = d0 + (d1 - d0) * r;
}
