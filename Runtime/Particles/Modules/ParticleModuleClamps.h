#pragma once
// The load clamps the module records share. A stored value that is not a number takes the lower
// bound: every later computation (capacity estimates, bounds, the simulation's counts) then works
// on a number inside the range.
#include "Runtime/Particles/Curves/MinMaxCurve.h"

/// low below low or NaN, high above high, anything else unchanged.
inline float ClampToRange(float value, float low, float high)
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

/// The value when above `low`, else `low` (NaN included).
inline float AtLeast(float value, float low)
{
    return value > low ? value : low;
}

/// The curve's scalar through ClampToRange (its minScalar stays), then its optimized flag.
inline void ClampCurveScalar(MinMaxCurve& curve, float low, float high)
{
    curve.SetScalar(ClampToRange(curve.GetScalar(), low, high));
    curve.RefreshOptimizedFlag();
}

/// The curve's scalar through AtLeast, then its optimized flag.
inline void RaiseCurveScalar(MinMaxCurve& curve, float low)
{
    curve.SetScalar(AtLeast(curve.GetScalar(), low));
    curve.RefreshOptimizedFlag();
}
