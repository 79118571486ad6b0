#pragma once
// Curves built from literal key lists, and the comparisons the curve tests share.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "Runtime/Math/Curves/AnimationCurve.h"

/// A float key as (time, value, inSlope, outSlope).
struct CurveTestKey
{
    float time;
    float value;
    float inSlope;
    float outSlope;
};

/// A float curve holding exactly these keys, in the given order (no sorting or clean-up), so
/// tests can also build the curves a file could hold.
inline AnimationCurveFloat MakeCurveTestFloatCurve(const std::vector<CurveTestKey>& keys);
inline AnimationCurveFloat MakeCurveTestFloatCurve(std::initializer_list<CurveTestKey> keys)
{
    return MakeCurveTestFloatCurve(std::vector<CurveTestKey>(keys));
}

/// The same from a list held in a table row.
inline AnimationCurveFloat MakeCurveTestFloatCurve(const std::vector<CurveTestKey>& keys)
{
    AnimationCurveFloat curve;
    for (const CurveTestKey& key : keys)
        curve.GetKeys().push_back(Keyframe<float>(key.time, key.value, key.inSlope, key.outSlope));
    curve.InvalidateCache();
    return curve;
}

/// A curve of any value type holding exactly these keys.
template<typename T>
AnimationCurve<T> MakeCurveTestCurve(std::initializer_list<Keyframe<T>> keys)
{
    AnimationCurve<T> curve;
    for (const Keyframe<T>& key : keys)
        curve.GetKeys().push_back(key);
    curve.InvalidateCache();
    return curve;
}

/// The key times, in order.
template<typename T>
std::vector<float> CurveTestTimes(const AnimationCurve<T>& curve)
{
    std::vector<float> times;
    for (const Keyframe<T>& key : curve.GetKeys())
        times.push_back(key.time);
    return times;
}

/// Success when every component of both values is within `tolerance` (equal infinities included).
template<typename T>
::testing::AssertionResult CurveValuesNear(const T& actual, const T& expected, float tolerance)
{
    using Traits = CurveValueTraits<T>;
    for (int k = 0; k < Traits::ComponentCount; ++k)
    {
        const float a = Traits::Component(actual, k);
        const float e = Traits::Component(expected, k);
        if (!(a == e || std::fabs(a - e) <= tolerance))
            return ::testing::AssertionFailure() << "component " << k << " is " << a << ", expected " << e;
    }
    return ::testing::AssertionSuccess();
}
