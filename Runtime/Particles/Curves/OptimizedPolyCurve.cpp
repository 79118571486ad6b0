/*
 * Turns a curve of at most three keys into two cubics joined at a split time, then evaluates or
 * integrates them. Integrate and DoubleIntegrate each start from the plain form and overwrite its
 * factors, so afterwards only the evaluator and range of the same order fit. The functions that
 * set a whole curve also rebuild its form; FitCurve changes the curve alone.
 */
#include "Runtime/Particles/Curves/OptimizedPolyCurve.h"

#include <cmath>

#include "Runtime/Particles/Curves/CubicRoots.h"

namespace
{
constexpr float kOptimizedEndTolerance = 0.0001f;
constexpr int kOptimizedMaximumKeys = 3;

// Keys that a form could be built from: a non-finite time or value has no closed form.
bool KeysAreFinite(const AnimationCurveFloat& curve)
{
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        if (!std::isfinite(curve.GetKey(i).time) || !std::isfinite(curve.GetKey(i).value))
            return false;
    }
    return true;
}
} // namespace

ParticleCubic GetKeySegmentCubic(const AnimationCurveFloat& curve, int left)
{
    AnimationCurveFloat::Cache cache;
    // There is no bounds check here: left + 1 must also be a key, as the loop in
    // GetCurveValueRange ensures.
    curve.CalculateCacheSegment(cache, left, left + 1, 0.0f);
    return ParticleCubic{cache.a, cache.b, cache.c, cache.d};
}

void AccumulateMinMax(ParticleValueRange& range, const float values[4])
{
    for (int lane = 0; lane < 4; ++lane)
        range.Widen(values[lane]);
}

void GetCurveValueRange(ParticleValueRange& range, const AnimationCurveFloat& curve)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return;
    range.Widen(curve.GetKey(0).value);
    for (int i = 0; i + 1 < count; ++i)
    {
        const ParticleCubic cubic = GetKeySegmentCubic(curve, i);
        const float duration = curve.GetKey(i + 1).time - curve.GetKey(i).time;
        float roots[2];
        // A cubic peaks at its ends or where its slope 3a·u² + 2b·u + c is zero, so these roots
        // and the end points give the exact range.
        const int found = FindQuadraticRoots(3.0f * cubic.a, 2.0f * cubic.b, cubic.c, roots);
        for (int r = 0; r < found; ++r)
        {
            // Roots are local times. Between keys at 0.5 and 1, a root of 0.2 lies at 0.7 and
            // counts; one of 0.6 lies at 1.1 and is dropped.
            if (roots[r] >= 0.0f && curve.GetKey(i).time + roots[r] < curve.GetKey(i + 1).time)
                range.Widen(cubic.Evaluate(roots[r]));
        }
        range.Widen(cubic.Evaluate(duration));
    }
}

bool OptimizedPolyCurve::IsCompatible(const AnimationCurveFloat& curve)
{
    const int count = curve.GetKeyCount();
    if (count > kOptimizedMaximumKeys || !KeysAreFinite(curve))
        return false;
    // No key or one key makes a constant, so the key's time does not matter.
    if (count <= 1)
        return true;
    return std::fabs(curve.GetKey(0).time) <= kOptimizedEndTolerance
        && std::fabs(curve.GetKey(count - 1).time - 1.0f) <= kOptimizedEndTolerance;
}

bool OptimizedPolyCurve::BuildFromCurveScaled(const AnimationCurveFloat& curve, float scale)
{
    if (!IsCompatible(curve))
        return false;
    // Resetting only after the check keeps a rejected form intact, and also clears a split
    // velocity left by an earlier DoubleIntegrate.
    segments[0] = ParticleCubic{};
    segments[1] = ParticleCubic{};
    split = 1.0f;
    splitVelocity = 0.0f;
    const int count = curve.GetKeyCount();
    if (count == 1)
    {
        segments[0].d = curve.GetKey(0).value * scale;
        segments[1].d = segments[0].d;
        return true;
    }
    if (count == 2)
    {
        segments[0] = GetKeySegmentCubic(curve, 0);
        segments[1] = segments[0];
    }
    else if (count == 3)
    {
        segments[0] = GetKeySegmentCubic(curve, 0);
        segments[1] = GetKeySegmentCubic(curve, 1);
        split = curve.GetKey(1).time;
    }
    // The split is a time, so only the segments are scaled.
    segments[0] = segments[0].Scaled(scale);
    segments[1] = segments[1].Scaled(scale);
    return true;
}

float OptimizedPolyCurve::Evaluate(float t) const
{
    return t > split ? segments[1].Evaluate(t - split) : segments[0].Evaluate(t);
}

float OptimizedPolyCurve::EvaluateIntegrated(float t) const
{
    // The age is divided between the segments: with a split of 0.5, t = 0.75 gives t0 = 0.5 and t1
    // = 0.25. Before the split t1 is 0 and the second term vanishes.
    const float t0 = t < split ? t : split;
    const float t1 = t - split > 0.0f ? t - split : 0.0f;
    return segments[0].Evaluate(t0) * t0 + segments[1].Evaluate(t1) * t1;
}

float OptimizedPolyCurve::EvaluateDoubleIntegrated(float t) const
{
    const float t0 = t < split ? t : split;
    const float t1 = t - split > 0.0f ? t - split : 0.0f;
    return segments[0].Evaluate(t0) * t0 * t0 + segments[1].Evaluate(t1) * t1 * t1 + splitVelocity * t1;
}

void OptimizedPolyCurve::Integrate()
{
    segments[0] = segments[0].Integrated();
    segments[1] = segments[1].Integrated();
}

void OptimizedPolyCurve::DoubleIntegrate()
{
    // Must come first, while segment 0 still holds the plain curve. For a constant 2 split at 0.5
    // this is 1; at t = 1 the two segments then add 0.25 each and the velocity term 0.5, giving
    // the expected 1.
    splitVelocity = segments[0].Integrated().Evaluate(split) * split;
    segments[0] = segments[0].DoubleIntegrated();
    segments[1] = segments[1].DoubleIntegrated();
}

ParticleValueRange OptimizedPolyCurve::GetIntegratedRange() const
{
    // Without a middle key the split is 1, so the second span runs from 1 to 1.
    const float starts[2] = {0.0f, split};
    const float ends[2] = {split, 1.0f};
    return ExactIntegratedRange(*this, segments, starts, ends, 2);
}

ParticleValueRange OptimizedPolyCurve::GetDoubleIntegratedRange() const
{
    return SampleDoubleIntegratedRange(*this);
}

void OptimizedPolyCurve::FitCurve(AnimationCurveFloat& curve)
{
    if (curve.GetKeyCount() > kOptimizedMaximumKeys)
        curve.RemoveKeys(kOptimizedMaximumKeys, curve.GetKeyCount());
    const int count = curve.GetKeyCount();
    if (count >= 2)
    {
        // Only the end times move; values and a middle key stay. Keys at 0.2, 0.5 and 0.8 end up
        // at 0, 0.5 and 1.
        curve.GetKeys()[0].time = 0.0f;
        curve.GetKeys()[count - 1].time = 1.0f;
    }
    curve.InvalidateCache();
}

void OptimizedPolyCurve::SetConstantCurve(AnimationCurveFloat& curve, OptimizedPolyCurve& form, float value)
{
    const AnimationCurveFloat::KeyframeType keys[2] = {{0.0f, value, 0.0f, 0.0f}, {1.0f, value, 0.0f, 0.0f}};
    curve.SetKeys(keys, 2);
    curve.RemoveInvalidKeys();
    // The form is built last, from the keys that remain.
    curve.InvalidateCache();
    form.BuildFromCurve(curve);
}

void OptimizedPolyCurve::SetLinearCurve(AnimationCurveFloat& curve, OptimizedPolyCurve& form)
{
    // The slopes of 1 facing each other make the segment a straight line; the outer zero slopes
    // play no part between the keys.
    const AnimationCurveFloat::KeyframeType keys[2] = {{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f}};
    curve.SetKeys(keys, 2);
    curve.RemoveInvalidKeys();
    curve.InvalidateCache();
    form.BuildFromCurve(curve);
}
