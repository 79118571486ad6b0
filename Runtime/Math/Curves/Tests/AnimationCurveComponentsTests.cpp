/*
 * Checks curve operations that work on single keys or components: aligning the sign of the last
 * quaternion key, writing a float curve into one component of a vector or quaternion curve, and
 * cutting a segment at a time. The copy tests compare the target with the float source, and where
 * keys are added to existing ones also with its earlier shape, since an inserted key must not
 * disturb the other components. The SplitSegment tests check the key at a cut directly, on steps
 * and past the ends as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Curves/Tests/CurveTestHelpers.h"

namespace
{
// Has two roles: as a slope it marks a segment that steps, and as a cache's startTime it is what
// an invalidated cache is expected to show.
constexpr float kComponentsTestsInf = std::numeric_limits<float>::infinity();

// A bending vector curve over [0, 1] whose components differ, so an inserted key that broke the
// shape would show in every component.
AnimationCurveVector3 ComponentsTestsVectorCurve()
{
    return MakeCurveTestCurve<Vector3f>({Keyframe<Vector3f>(0, Vector3f(0, 1, 2), Vector3f(0, 0, 0), Vector3f(1, -2, 3)),
                                         Keyframe<Vector3f>(1, Vector3f(4, 0, -1), Vector3f(2, 1, 0), Vector3f(0, 0, 0))});
}
} // namespace

// In the first row the dot product with the predecessor is -0.48 - 0.48 = -0.96, so the last key
// is negated; in the second it is +0.96 and the value stays. Negation keeps the rotation, since q
// and -q turn alike. The slopes are recomputed in both rows.
TEST(AnimationCurveComponents, AlignLastQuaternionKeyFlipsIntoThePredecessorsHemisphere)
{
    struct Row
    {
        const char* name;
        Quaternionf previous, last;
        Quaternionf expectedLast;
    };
    const Row rows[] = {
        {"opposite sign is flipped", Quaternionf(0, 0.6f, 0, 0.8f), Quaternionf(0, -0.8f, 0, -0.6f), Quaternionf(0, 0.8f, 0, 0.6f)},
        {"same hemisphere is kept", Quaternionf(0, 0.6f, 0, 0.8f), Quaternionf(0, 0.8f, 0, 0.6f), Quaternionf(0, 0.8f, 0, 0.6f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Far from the expected secant, so the row that keeps its value still shows whether the
        // slopes were rewritten.
        const Quaternionf slope(9, 9, 9, 9);
        AnimationCurveQuaternion curve = MakeCurveTestCurve<Quaternionf>({Keyframe<Quaternionf>(0, Quaternionf(0, 0, 0, 1)),
                                                                          Keyframe<Quaternionf>(1, row.previous),
                                                                          Keyframe<Quaternionf>(2, row.last, slope, slope)});
        // Fills the evaluation cache; without this the infinity check at the end would pass even
        // if the alignment did not invalidate it.
        curve.Evaluate(0.5f);
        curve.AlignLastQuaternionKey();
        EXPECT_EQ(curve.GetKey(2).value, row.expectedLast);
        // The loop rule: left secant from key 1, right secant to key 1 over the negative step,
        // which is the same secant.
        const Quaternionf secant = row.expectedLast - row.previous;
        // The time step is 1, so the difference needs no division: both rows give (0, 0.2, 0,
        // -0.2).
        EXPECT_TRUE(CurveValuesNear(curve.GetKey(2).inSlope, secant, 1e-6f));
        EXPECT_TRUE(CurveValuesNear(curve.GetKey(2).outSlope, secant, 1e-6f));
        EXPECT_EQ(curve.GetEvaluationCache().startTime, kComponentsTestsInf);
    }
}

// Key 1 has dot product -1 with key 0 and becomes equal to it, so the secant that replaces the
// slopes of 1 is zero. Taken before the flip it would be (0, 0, 0, -2). A lone key has no
// predecessor and keeps its sign.
TEST(AnimationCurveComponents, AlignLastQuaternionKeyOfTwoOppositeIdentitiesGivesFlatSlopes)
{
    AnimationCurveQuaternion curve = MakeCurveTestCurve<Quaternionf>(
        {Keyframe<Quaternionf>(0, Quaternionf(0, 0, 0, 1)), Keyframe<Quaternionf>(1, Quaternionf(0, 0, 0, -1), Quaternionf(1, 1, 1, 1), Quaternionf(1, 1, 1, 1))});
    curve.AlignLastQuaternionKey();
    EXPECT_EQ(curve.GetKey(1).value, Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(curve.GetKey(1).inSlope, Quaternionf(0, 0, 0, 0));

    AnimationCurveQuaternion single = MakeCurveTestCurve<Quaternionf>({Keyframe<Quaternionf>(0, Quaternionf(0, 0, 0, -1))});
    single.AlignLastQuaternionKey();
    EXPECT_EQ(single.GetKey(0).value, Quaternionf(0, 0, 0, -1));
}

// An empty target gets one key per source key. The chosen component takes the float key's value
// and slopes, the others the default value with zero slopes: for component 1 the first key becomes
// (5, 1, 7) with in slope (0, 2, 0) and out slope (0, 3, 0).
TEST(AnimationCurveComponents, CopyIntoAnEmptyTargetTakesTheDefaultAndTheFloatKeys)
{
    struct Row
    {
        const char* name;
        int component;
        bool copiesWrapCodes;
    };
    const Row rows[] = {
        {"component 0 also copies the wrap codes", 0, true},
        {"component 1 leaves the wrap codes", 1, false},
        {"component 2", 2, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnimationCurveFloat source = MakeCurveTestFloatCurve({{0, 1, 2, 3}, {1, 4, 5, 6}});
        // Both codes differ from Clamp, which the target shows when the copy leaves them alone, so
        // the two outcomes can't be confused.
        source.m_PreInfinity = static_cast<int32_t>(CurveWrapMode::Default);
        source.m_PostInfinity = static_cast<int32_t>(CurveWrapMode::PingPong);
        source.m_RotationOrder = kOrderYXZ;
        AnimationCurveVector3 target;
        source.CopyIntoComponent(row.component, target, Vector3f(5, 6, 7));

        ASSERT_EQ(target.GetKeyCount(), 2);
        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE(i);
            const Keyframe<float>& from = source.GetKey(i);
            const Keyframe<Vector3f>& key = target.GetKey(i);
            Vector3f value(5, 6, 7);
            Vector3f inSlope(0, 0, 0);
            Vector3f outSlope(0, 0, 0);
            value[row.component] = from.value;
            inSlope[row.component] = from.inSlope;
            outSlope[row.component] = from.outSlope;
            EXPECT_EQ(key.time, from.time);
            EXPECT_EQ(key.value, value);
            EXPECT_EQ(key.inSlope, inSlope);
            EXPECT_EQ(key.outSlope, outSlope);
        }
        EXPECT_EQ(target.m_RotationOrder, kOrderYXZ);
        EXPECT_EQ(target.m_PreInfinity, static_cast<int32_t>(row.copiesWrapCodes ? CurveWrapMode::Default : CurveWrapMode::Clamp));
        EXPECT_EQ(target.m_PostInfinity, static_cast<int32_t>(row.copiesWrapCodes ? CurveWrapMode::PingPong : CurveWrapMode::Clamp));
    }
}

TEST(AnimationCurveComponents, CopyIntoAFilledTargetAddsKeysThatKeepTheOtherComponentsShape)
{
    struct Row
    {
        const char* name;
        std::vector<float> sourceTimes;
        std::vector<float> expectedTimes;
    };
    // A source time close to a target key reuses that key instead of making a tiny segment:
    // 0.0000015 lies 1.5e-6 from the key at 0 and 0.999999 about 1e-6 from the key at 1, both
    // within 2e-6. Times outside the target's keys extend its range.
    const Row rows[] = {
        {"a key inside a target segment is added", {0.5f}, {0, 0.5f, 1}},
        {"a key within 2e-6 of a target key is not", {0.0000015f}, {0, 1}},
        {"keys at the target's times add nothing", {0, 1}, {0, 1}},
        {"several keys, one close to the end", {0.25f, 0.75f, 0.999999f}, {0, 0.25f, 0.75f, 1}},
        {"keys outside the target range are added", {-1, 2}, {-1, 0, 1, 2}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnimationCurveFloat source;
        for (float time : row.sourceTimes)
            source.GetKeys().push_back(Keyframe<float>(time, 10.0f * time, 1.0f, 1.0f));
        AnimationCurveVector3 target = ComponentsTestsVectorCurve();
        const AnimationCurveVector3 original = target;
        source.CopyIntoComponent(1, target, Vector3f(0, 0, 0));

        EXPECT_EQ(CurveTestTimes(target), row.expectedTimes);
        // Steps of 1/32 are exact in binary, and the last sample is 0.96875, still inside the
        // original range.
        for (float t = 0.0f; t < 1.0f; t += 1.0f / 32.0f)
        {
            SCOPED_TRACE(t);
            const Vector3f before = original.EvaluateWithoutCache(t);
            const Vector3f after = target.Evaluate(t);
            EXPECT_NEAR(after.x, before.x, 1e-5f);
            EXPECT_NEAR(after.z, before.z, 1e-5f);
        }
        // Component 1 now follows the float curve at every target key.
        for (const Keyframe<Vector3f>& key : target.GetKeys())
        {
            SCOPED_TRACE(key.time);
            EXPECT_NEAR(key.value.y, source.GetKeyCount() == 1 ? source.GetKey(0).value : source.EvaluateWithoutCache(key.time), 1e-5f);
        }
    }
}

TEST(AnimationCurveComponents, CopyIntoComponentFollowsEachFloatCurvesShape)
{
    // Four float curves with different key times assemble one quaternion curve; each component
    // must then evaluate like its float curve, between the keys as well.
    const AnimationCurveFloat parts[4] = {
        MakeCurveTestFloatCurve({{0, 0, 0, 1}, {1, 1, 2, 0}}),
        MakeCurveTestFloatCurve({{0, 1, 0, -1}, {0.3f, 0.5f, 0, 0}, {1, 0, 1, 1}}),
        MakeCurveTestFloatCurve({{0.6f, 2, 3, 3}, {0.8f, 1, -2, -2}}),
        MakeCurveTestFloatCurve({{0, -1, 0, 0}, {0.1f, 0, 4, 4}, {0.45f, 1, 0, 0}, {1, -1, 0, 0}}),
    };
    AnimationCurveQuaternion target;
    // Component 0 creates the keys at 0 and 1, with the identity in the other components. The
    // later copies insert 0.3, then 0.6 and 0.8, then 0.1 and 0.45, and each insertion must keep
    // the shape of the components written before it.
    for (int c = 0; c < 4; ++c)
        parts[c].CopyIntoComponent(c, target, Quaternionf(0, 0, 0, 1));

    EXPECT_EQ(CurveTestTimes(target), (std::vector<float>{0, 0.1f, 0.3f, 0.45f, 0.6f, 0.8f, 1}));
    for (float t = 0.0f; t <= 1.0f; t += 1.0f / 64.0f)
    {
        SCOPED_TRACE(t);
        const Quaternionf value = target.EvaluateClamped(t);
        for (int c = 0; c < 4; ++c)
        {
            // Outside its own keys a component takes the slopes of the nearest float key, so the
            // shape is kept inside each float curve's range.
            const auto [first, last] = parts[c].GetRange();
            // Matters for component 2, whose keys span 0.6 to 0.8: the samples from 39/64 to 51/64
            // are compared, the others skipped.
            if (t < first || t > last)
                continue;
            SCOPED_TRACE(c);
            EXPECT_NEAR(value[c], parts[c].EvaluateClamped(t), 1e-4f);
        }
    }
}

TEST(AnimationCurveComponents, ASteppedFloatSegmentStillStepsInItsComponent)
{
    const AnimationCurveFloat source = MakeCurveTestFloatCurve({{0, 3, 0, kComponentsTestsInf}, {1, 8, 0, 0}});
    AnimationCurveVector3 target = MakeCurveTestCurve<Vector3f>(
        {Keyframe<Vector3f>(0, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 1, 1)), Keyframe<Vector3f>(0.5f, Vector3f(0.5f, 0.5f, 0.5f), Vector3f(1, 1, 1), Vector3f(1, 1, 1)),
         Keyframe<Vector3f>(1, Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(0, 0, 0))});
    source.CopyIntoComponent(2, target, Vector3f(0, 0, 0));

    // This key cuts the source's step from 3 to 8 in two. It needs the held value and infinite
    // slopes; with a finite out slope the second half would ramp from 3 towards 8 instead of
    // holding 3 until time 1.
    const Keyframe<Vector3f>& middle = target.GetKey(1);
    EXPECT_EQ(middle.value.z, 3.0f);
    EXPECT_EQ(middle.inSlope.z, kComponentsTestsInf);
    EXPECT_EQ(middle.outSlope.z, kComponentsTestsInf);
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 0.99f})
    {
        SCOPED_TRACE(t);
        const Vector3f value = target.Evaluate(t);
        EXPECT_EQ(value.z, 3.0f);
        EXPECT_NEAR(value.x, t, 1e-6f);
    }
    EXPECT_EQ(target.Evaluate(1.0f).z, 8.0f);
}

// Neither source has a segment, so no slope is taken over: the target's x slopes of 1 and 2 become
// 0, and the single key's slopes of 3 are dropped. The lone key still adds its time, 0.5.
TEST(AnimationCurveComponents, CopyIntoComponentFromDegenerateCurves)
{
    struct Row
    {
        const char* name;
        std::vector<CurveTestKey> source;
        std::vector<float> expectedTimes;
        float expectedValue;
    };
    const Row rows[] = {
        {"an empty source writes zero", {}, {0, 1}, 0.0f},
        {"a one-key source writes its value, adding its time", {{0.5f, 7, 3, 3}}, {0, 0.5f, 1}, 7.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const AnimationCurveFloat source = MakeCurveTestFloatCurve(row.source);
        AnimationCurveVector3 target = ComponentsTestsVectorCurve();
        source.CopyIntoComponent(0, target, Vector3f(0, 0, 0));
        EXPECT_EQ(CurveTestTimes(target), row.expectedTimes);
        for (const Keyframe<Vector3f>& key : target.GetKeys())
        {
            EXPECT_EQ(key.value.x, row.expectedValue);
            EXPECT_EQ(key.inSlope.x, 0.0f);
            EXPECT_EQ(key.outSlope.x, 0.0f);
        }
    }
}

TEST(AnimationCurveComponents, CopyIntoAOneKeyTargetCopiesItsFirstKeyToTheNewTimes)
{
    const AnimationCurveFloat source = MakeCurveTestFloatCurve({{0, 0, 1, 1}, {2, 2, 1, 1}});
    AnimationCurveVector3 target = MakeCurveTestCurve<Vector3f>({Keyframe<Vector3f>(1, Vector3f(4, 5, 6), Vector3f(1, 2, 3), Vector3f(1, 2, 3))});
    source.CopyIntoComponent(0, target, Vector3f(0, 0, 0));
    ASSERT_EQ(CurveTestTimes(target), (std::vector<float>{0, 1, 2}));
    // Key 0 is a copy of the first key; key 2 lies past the then two-key target's segment, so it
    // is that segment's end value with flat slopes. Component x follows the source line.
    const Vector3f expectedInSlopes[3] = {Vector3f(1, 2, 3), Vector3f(1, 2, 3), Vector3f(1, 0, 0)};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const Keyframe<Vector3f>& key = target.GetKey(i);
        EXPECT_NEAR(key.value.x, key.time, 1e-6f);
        EXPECT_EQ(key.value.y, 5.0f);
        EXPECT_EQ(key.value.z, 6.0f);
        EXPECT_TRUE(CurveValuesNear(key.inSlope, expectedInSlopes[i], 1e-6f));
    }
}

TEST(AnimationCurveComponents, SplitSegmentGivesTheCubicsValueAndDerivative)
{
    const float inf = kComponentsTestsInf;
    struct Row
    {
        const char* name;
        CurveTestKey left, right;
        float time;
        float value, slope;
    };
    // With unit length and flat ends the value at 0.5 is 0.75 − 0.25 = 0.5 and the slope 3 − 1.5 =
    // 1.5. In the flat row the right key's slope of 5 must not bend the segment, although the
    // plain cubic would give 1.685 at 0.3. In the shortest segment the cubic's slope would be 1.5
    // / 1e-7 = 15000000, yet the lower 5729578 is expected.
    const Row rows[] = {
        {"middle of a smooth step", {0, 0, 0, 0}, {1, 1, 0, 0}, 0.5f, 0.5f, 1.5f},
        {"a flat segment gives the left key", {0, 2, 0, 0}, {1, 2, 5, 5}, 0.3f, 2.0f, 0.0f},
        {"a stepped segment keeps stepping", {0, 2, 0, inf}, {1, 6, 0, 0}, 0.5f, 2.0f, inf},
        {"2% past the right key is that key, flat", {0, 0, 0, 0}, {1, 1, 0, 0}, 1.02f, 1.0f, 0.0f},
        {"before the left key is that key, flat", {0, 0, 0, 0}, {1, 1, 0, 0}, -0.5f, 0.0f, 0.0f},
        // 0.0005% past it the cubic is still used: value 3t² − 2t³, slope 6t − 6t².
        {"a hair past the right key stays on the cubic", {0, 0, 0, 0}, {1, 1, 0, 0}, 1.000005f, 1.0f, -0.00003f},
        {"a very short segment gets the steep slope", {0, 0, 0, 0}, {1e-7f, 1, 0, 0}, 0.5e-7f, 0.5f, 5729578.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Keyframe<float> left(row.left.time, row.left.value, row.left.inSlope, row.left.outSlope);
        const Keyframe<float> right(row.right.time, row.right.value, row.right.inSlope, row.right.outSlope);
        const Keyframe<float> split = AnimationCurveFloat::SplitSegment(left, right, row.time);
        // The cut keeps the requested time even where value and slope come from an end key, as at
        // 1.02.
        EXPECT_EQ(split.time, row.time);
        EXPECT_NEAR(split.value, row.value, 1e-5f);
        // Two infinities differ by NaN, which is within no tolerance, so a step's slope is
        // compared for equality.
        if (std::isinf(row.slope))
        {
            EXPECT_EQ(split.inSlope, row.slope);
        }
        else
        {
            EXPECT_NEAR(split.inSlope, row.slope, 1e-4f);
        }
        // One slope serves both sides, so the two halves join without a kink and a step continues
        // in both.
        EXPECT_EQ(split.inSlope, split.outSlope);
    }
}

TEST(AnimationCurveComponents, SplitSegmentStepsVectorsPerComponentAndQuaternionsWhole)
{
    const float inf = kComponentsTestsInf;
    const Keyframe<Vector3f> left(0, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(inf, 0, 0));
    const Keyframe<Vector3f> right(1, Vector3f(1, 1, 1));
    const Keyframe<Vector3f> split = AnimationCurveVector3::SplitSegment(left, right, 0.5f);
    EXPECT_EQ(split.value, Vector3f(0, 0.5f, 0.5f));
    EXPECT_EQ(split.inSlope, Vector3f(inf, 1.5f, 1.5f));

    // The infinite y alone holds the whole quaternion at the left value, so x stays 0 rather than
    // 0.5, unlike the vector above, where y and z move on. The cut still stores x's cubic slope of
    // 1.5; the infinite y is what keeps both halves stepping.
    const Keyframe<Quaternionf> qLeft(0, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, inf, 0, 0));
    const Keyframe<Quaternionf> qRight(1, Quaternionf(1, 0, 0, 0));
    const Keyframe<Quaternionf> qSplit = AnimationCurveQuaternion::SplitSegment(qLeft, qRight, 0.5f);
    EXPECT_EQ(qSplit.value, Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(qSplit.inSlope.y, inf);
    EXPECT_NEAR(qSplit.inSlope.x, 1.5f, 1e-6f);
}
