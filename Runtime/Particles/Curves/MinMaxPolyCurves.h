#pragma once
// The closed forms of both curves of a MinMaxCurve: the max curve's first, then the min curve's
// (a copy of the first unless the MinMaxCurve picks between two curves). Plain values; any thread.
#include "Runtime/Particles/Curves/OptimizedPolyCurve.h"
#include "Runtime/Particles/Curves/PolyCurve.h"

class MinMaxCurve;

/// The stored two-segment forms; valid only while the MinMaxCurve's optimized flag is set.
struct MinMaxOptimizedPolyCurves
{
    OptimizedPolyCurve max;
    OptimizedPolyCurve min;

    void FromMinMaxCurve(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
    ParticleValueRange GetIntegratedRange() const;
    ParticleValueRange GetDoubleIntegratedRange() const;
};

/// The general forms built on demand; valid only for curves that SupportsPolyCurves accepts.
struct MinMaxPolyCurves
{
    PolyCurve max;
    PolyCurve min;

    void FromMinMaxCurve(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
    ParticleValueRange GetIntegratedRange() const;
    ParticleValueRange GetDoubleIntegratedRange() const;
};
