/*
 * Fills pairs of closed forms from a MinMaxCurve and hands each later step to both halves. One
 * pair copies the forms kept beside the curves; the other is built from the keys and multiplied by
 * the curve's scalar. Integration works in place, so a pair is filled first, integrated once, and
 * then asked for the range of that same order.
 */
#include "Runtime/Particles/Curves/MinMaxPolyCurves.h"

#include "Runtime/Particles/Curves/MinMaxCurve.h"

void MinMaxOptimizedPolyCurves::FromMinMaxCurve(const MinMaxCurve& curve)
{
    // With no max curve this is the form an empty curve builds. The scalar is not applied here.
    max = curve.GetMaxCurve() != nullptr ? curve.GetMaxCurve()->optimized : OptimizedPolyCurve{};
    // Two-curve mode without a min curve also falls back to the max form.
    if (curve.GetMode() == kMinMaxCurveTwoCurves && curve.GetMinCurve() != nullptr)
        min = curve.GetMinCurve()->optimized;
    else
        min = max;
}

void MinMaxOptimizedPolyCurves::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void MinMaxOptimizedPolyCurves::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

ParticleValueRange MinMaxOptimizedPolyCurves::GetIntegratedRange() const
{
    // When min is a copy of max, both ranges are equal and combining them changes nothing.
    return ParticleValueRange::Combined(max.GetIntegratedRange(), min.GetIntegratedRange());
}

ParticleValueRange MinMaxOptimizedPolyCurves::GetDoubleIntegratedRange() const
{
    return ParticleValueRange::Combined(max.GetDoubleIntegratedRange(), min.GetDoubleIntegratedRange());
}

void MinMaxPolyCurves::FromMinMaxCurve(const MinMaxCurve& curve)
{
    // A missing curve builds as an empty one: the constant scalar.
    const AnimationCurveFloat empty;
    const float scale = curve.GetScalar();
    max.BuildFromCurveScaled(curve.GetMaxCurve() != nullptr ? curve.GetMaxCurve()->curve : empty, scale);
    if (curve.GetMode() == kMinMaxCurveTwoCurves)
        min.BuildFromCurveScaled(curve.GetMinCurve() != nullptr ? curve.GetMinCurve()->curve : empty, scale);
    else
        min = max;
}

void MinMaxPolyCurves::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void MinMaxPolyCurves::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

ParticleValueRange MinMaxPolyCurves::GetIntegratedRange() const
{
    return ParticleValueRange::Combined(max.GetIntegratedRange(), min.GetIntegratedRange());
}

ParticleValueRange MinMaxPolyCurves::GetDoubleIntegratedRange() const
{
    return ParticleValueRange::Combined(max.GetDoubleIntegratedRange(), min.GetDoubleIntegratedRange());
}
