// Range extraction: which keys the extracted curve gets, where its time 0 lies, that it keeps the
// original's shape, and the ranges that are refused with the target left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

AnimationCurveFloat MakeFloatCurve(std::vector<Keyframe<float>> keys)
{
    return AnimationCurveFloat(keys.data(), int(keys.size()));
}

// (0, 0), (0.5, 1), (1, 0), all slopes 0: a hill.
AnimationCurveFloat MakeHill()
{
    return MakeFloatCurve({Keyframe<float>(0, 0), Keyframe<float>(0.5f, 1), Keyframe<float>(1, 0)});
}

// A target whose keys, wrap codes and rotation order show whether it was touched.
AnimationCurveFloat MakeMarkedTarget()
{
    AnimationCurveFloat target = MakeFloatCurve({Keyframe<float>(7, 7)});
    target.m_PreInfinity = 1;
    target.m_PostInfinity = 0;
    target.m_RotationOrder = 2;
    return target;
}

void ExpectMarkedTarget(const AnimationCurveFloat& target)
{
    ASSERT_EQ(target.GetKeyCount(), 1);
    EXPECT_EQ(target.GetKey(0).time, 7.0f);
    EXPECT_EQ(target.m_PreInfinity, 1);
    EXPECT_EQ(target.m_PostInfinity, 0);
    EXPECT_EQ(target.m_RotationOrder, 2);
}
} // namespace

TEST(CurveSplitting, ExtractRangeGivesTheKeysOfTheRangeFromTimeZero)
{
    struct Case
    {
        const char* name;
        float start;
        float end;
        // The extracted key times; the values are checked against the source curve.
        std::vector<float> times;
    };
    const Case cases[] = {
        // Split key at 0.25, the middle key, split key at 0.75.
        {"inside", 0.25f, 0.75f, {0.0f, 0.25f, 0.5f}},
        // Before the curve: it begins later than 0, at first − start.
        {"before the curve", -1.0f, 0.5f, {1.0f, 1.5f}},
        // Past the curve: clamped to the last key.
        {"past the curve", 0.5f, 5.0f, {0.0f, 0.5f}},
        // Ends within 0.001 of keys reuse those keys.
        {"ends near keys", 0.0005f, 0.9995f, {-0.0005f, 0.4995f, 0.9995f}},
        {"whole curve", 0.0f, 1.0f, {0.0f, 0.5f, 1.0f}},
        // Both ends inside one segment: two split keys and no original key.
        {"inside one segment", 0.1f, 0.3f, {0.0f, 0.2f}},
    };
    const AnimationCurveFloat hill = MakeHill();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationCurveFloat target = MakeMarkedTarget();
        ASSERT_TRUE(hill.ExtractRange(target, c.start, c.end));
        ASSERT_EQ(target.GetKeyCount(), int(c.times.size()));
        for (int i = 0; i < target.GetKeyCount(); ++i)
        {
            SCOPED_TRACE(i);
            const Keyframe<float>& key = target.GetKey(i);
            EXPECT_NEAR(key.time, c.times[i], 1e-6f);
            // Each key lies on the source curve at its source time.
            EXPECT_NEAR(key.value, hill.Evaluate(key.time + c.start), 1e-5f);
        }
        // The extracted curve has the source's shape over the range.
        for (float t = target.GetKey(0).time; t <= target.GetKey(target.GetKeyCount() - 1).time; t += 0.01f)
            EXPECT_NEAR(target.Evaluate(t), hill.Evaluate(t + c.start), 1e-4f) << t;
        // Wrap codes and rotation order are the target's own.
        EXPECT_EQ(target.m_PreInfinity, 1);
        EXPECT_EQ(target.m_PostInfinity, 0);
        EXPECT_EQ(target.m_RotationOrder, 2);
    }
}

TEST(CurveSplitting, ExtractRangeSplitKeysCarryTheSegmentsValueAndSlope)
{
    AnimationCurveFloat target;
    ASSERT_TRUE(MakeHill().ExtractRange(target, 0.25f, 0.75f));
    ASSERT_EQ(target.GetKeyCount(), 3);
    // On (0, 0)-(0.5, 1) with flat ends, the middle is the value 0.5 and the slope 3 (1.5 / 0.5).
    EXPECT_NEAR(target.GetKey(0).value, 0.5f, 1e-6f);
    EXPECT_NEAR(target.GetKey(0).inSlope, 3.0f, 1e-5f);
    EXPECT_NEAR(target.GetKey(0).outSlope, 3.0f, 1e-5f);
    EXPECT_EQ(target.GetKey(1).value, 1.0f);
    EXPECT_NEAR(target.GetKey(2).value, 0.5f, 1e-6f);
    EXPECT_NEAR(target.GetKey(2).inSlope, -3.0f, 1e-5f);
}

TEST(CurveSplitting, ExtractRangeRefusesAndLeavesTheTargetAsItWas)
{
    std::vector<Keyframe<float>> infiniteKeys = {Keyframe<float>(0, 0), Keyframe<float>(1, 1)};
    AnimationCurveFloat infiniteRange = MakeFloatCurve(infiniteKeys);
    // Written directly: a bulk assignment would drop the key with the infinite time.
    infiniteRange.m_Curve[1].time = kInfinity;
    infiniteRange.InvalidateCache();
    const AnimationCurveFloat empty;
    const AnimationCurveFloat hill = MakeHill();
    const AnimationCurveFloat single = MakeFloatCurve({Keyframe<float>(0.5f, 3)});
    struct Case
    {
        const char* name;
        const AnimationCurveFloat& source;
        float start;
        float end;
    };
    const Case cases[] = {
        {"no keys", empty, 0.0f, 1.0f},
        {"infinite range", infiniteRange, 0.0f, 1.0f},
        // 0.0005 long: not more than 0.001 after clamping.
        {"too short", hill, 0.2f, 0.2005f},
        {"both ends before the curve", hill, -3.0f, -2.0f},
        {"one key", single, 0.0f, 1.0f},
        // An end before the start would give keys out of time order.
        {"reversed", hill, 0.75f, 0.25f},
        {"NaN start", hill, std::numeric_limits<float>::quiet_NaN(), 0.5f},
        {"NaN end", hill, 0.25f, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationCurveFloat target = MakeMarkedTarget();
        EXPECT_FALSE(c.source.ExtractRange(target, c.start, c.end));
        ExpectMarkedTarget(target);
    }
}

TEST(CurveSplitting, ExtractRangeKeepsSteppedSegmentsStepped)
{
    std::vector<Keyframe<float>> keys = {Keyframe<float>(0, 2), Keyframe<float>(1, 5)};
    keys[0].outSlope = kInfinity;
    const AnimationCurveFloat stepped = MakeFloatCurve(keys);
    AnimationCurveFloat target;
    ASSERT_TRUE(stepped.ExtractRange(target, 0.25f, 0.75f));
    ASSERT_EQ(target.GetKeyCount(), 2);
    EXPECT_EQ(target.GetKey(0).value, 2.0f);
    EXPECT_EQ(target.GetKey(0).outSlope, kInfinity);
    EXPECT_EQ(target.Evaluate(0.3f), 2.0f);
}

TEST(CurveSplitting, ExtractRangeOfVectorAndQuaternionCurves)
{
    std::vector<Keyframe<Vector3f>> vectorKeys = {Keyframe<Vector3f>(0, Vector3f(0, 0, 0)), Keyframe<Vector3f>(1, Vector3f(1, 2, 3)),
        Keyframe<Vector3f>(2, Vector3f(0, 0, 0))};
    // Only y steps on the first segment.
    vectorKeys[0].outSlope.y = kInfinity;
    const AnimationCurveVector3 vectors(vectorKeys.data(), int(vectorKeys.size()));
    AnimationCurveVector3 vectorTarget;
    ASSERT_TRUE(vectors.ExtractRange(vectorTarget, 0.5f, 1.5f));
    ASSERT_EQ(vectorTarget.GetKeyCount(), 3);
    EXPECT_EQ(vectorTarget.GetKey(1).time, 0.5f);
    const Vector3f first = vectorTarget.GetKey(0).value;
    const Vector3f expected = vectors.Evaluate(0.5f);
    EXPECT_NEAR(first.x, expected.x, 1e-5f);
    EXPECT_EQ(first.y, 0.0f);
    EXPECT_EQ(vectorTarget.GetKey(0).outSlope.y, kInfinity);
    EXPECT_NE(vectorTarget.GetKey(0).outSlope.x, kInfinity);

    std::vector<Keyframe<Quaternionf>> rotationKeys = {Keyframe<Quaternionf>(0, Quaternionf(0, 0, 0, 1)),
        Keyframe<Quaternionf>(1, Quaternionf(0, 1, 0, 0))};
    const AnimationCurveQuaternion rotations(rotationKeys.data(), int(rotationKeys.size()));
    AnimationCurveQuaternion rotationTarget;
    ASSERT_TRUE(rotations.ExtractRange(rotationTarget, 0.25f, 1.0f));
    ASSERT_EQ(rotationTarget.GetKeyCount(), 2);
    const Quaternionf split = rotationTarget.GetKey(0).value;
    const Quaternionf atQuarter = rotations.Evaluate(0.25f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(split[i], atQuarter[i], 1e-5f) << i;
    EXPECT_EQ(rotationTarget.GetKey(1).time, 0.75f);
}

TEST(CurveSplitting, ExtractRangeIntoItselfReplacesItsKeys)
{
    AnimationCurveFloat hill = MakeHill();
    ASSERT_TRUE(hill.ExtractRange(hill, 0.5f, 1.0f));
    ASSERT_EQ(hill.GetKeyCount(), 2);
    EXPECT_EQ(hill.GetKey(0).value, 1.0f);
    EXPECT_EQ(hill.GetKey(1).time, 0.5f);
}
