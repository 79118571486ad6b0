/*
 * Checks the conversions between quaternion, vector and Euler-angle curves, and the pass that
 * brings a quaternion curve's keys into one hemisphere. Curves are built key by key with the
 * shared helpers, so coincident or infinite key times reach the functions as written. Component
 * splits are compared exactly because they only copy numbers, while conversions through angles are
 * compared within a tolerance, against a direct evaluation or a hand-derived turn about z. Some
 * outputs are filled or marked beforehand, to show what a call replaces and what it leaves to the
 * caller.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Math/Curves/RotationCurveConversions.h"
#include "Runtime/Math/Curves/Tests/CurveTestHelpers.h"

namespace
{
constexpr float kConversionTestsDegToRad = 0.017453292519943295f;

Quaternionf ConversionTestsAboutZ(float degrees)
{
    const float half = 0.5f * degrees * kConversionTestsDegToRad;
    return Quaternionf(0, 0, std::sin(half), std::cos(half));
}

// The derivative of ConversionTestsAboutZ(angle(t)) for an angle changing at `degreesPerSecond`.
Quaternionf ConversionTestsAboutZRate(float degrees, float degreesPerSecond)
{
    // Chain rule on sin(half) and cos(half); the rate is halved like the angle. At 175 degrees and
    // 10 degrees per second, halfRate is 0.08727, which gives z = 0.0436 · 0.08727 = 0.0038 and w
    // = −0.0872.
    const float half = 0.5f * degrees * kConversionTestsDegToRad;
    const float halfRate = 0.5f * degreesPerSecond * kConversionTestsDegToRad;
    return Quaternionf(0, 0, std::cos(half) * halfRate, -std::sin(half) * halfRate);
}

// The slopes are arbitrary numbers, not real rotation rates, and their components differ within a
// key, so a swapped component or a mix-up of inSlope and outSlope shows. The two wrap codes differ
// for the same reason.
AnimationCurveQuaternion ConversionTestsThreeKeyRotation()
{
    AnimationCurveQuaternion curve = MakeCurveTestCurve<Quaternionf>(
        {Keyframe<Quaternionf>(0, Quaternionf(0, 0, 0, 1), Quaternionf(1, 2, 3, 4), Quaternionf(5, 6, 7, 8)),
         Keyframe<Quaternionf>(0.5f, Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), Quaternionf(-1, -2, -3, -4), Quaternionf(0, 1, 0, 1)),
         Keyframe<Quaternionf>(2, Quaternionf(0, 1, 0, 0), Quaternionf(9, 8, 7, 6), Quaternionf(0, 0, 0, 0))});
    curve.m_PreInfinity = static_cast<int32_t>(CurveWrapMode::Default);
    curve.m_PostInfinity = static_cast<int32_t>(CurveWrapMode::PingPong);
    curve.m_RotationOrder = kOrderXZY;
    return curve;
}
} // namespace

TEST(RotationCurveConversions, SplittingAQuaternionCurveGivesOneFloatCurvePerComponent)
{
    const AnimationCurveQuaternion source = ConversionTestsThreeKeyRotation();
    AnimationCurveFloat parts[4];
    // The output has to be replaced, not appended to or partly overwritten: these four keys must
    // shrink to the source's three.
    parts[2] = MakeCurveTestFloatCurve({{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0}});  // more keys than the source
    QuaternionCurveToFloatCurves(source, parts);
    for (int c = 0; c < 4; ++c)
    {
        SCOPED_TRACE(c);
        // Fatal on a mismatch, because the loop below indexes three keys.
        ASSERT_EQ(parts[c].GetKeyCount(), 3);
        for (int i = 0; i < 3; ++i)
        {
            const Keyframe<Quaternionf>& key = source.GetKey(i);
            EXPECT_EQ(parts[c].GetKey(i).time, key.time);
            EXPECT_EQ(parts[c].GetKey(i).value, key.value[c]);
            EXPECT_EQ(parts[c].GetKey(i).inSlope, key.inSlope[c]);
            EXPECT_EQ(parts[c].GetKey(i).outSlope, key.outSlope[c]);
        }
        EXPECT_EQ(parts[c].m_PreInfinity, static_cast<int32_t>(CurveWrapMode::Default));
        EXPECT_EQ(parts[c].m_PostInfinity, static_cast<int32_t>(CurveWrapMode::PingPong));
        EXPECT_EQ(parts[c].m_RotationOrder, kOrderXZY);
    }
    // The stale cache of the reused curve must not answer.
    EXPECT_EQ(parts[2].Evaluate(0.5f), 0.5f);
}

TEST(RotationCurveConversions, SplittingAVectorCurveGivesOneFloatCurvePerComponent)
{
    AnimationCurveVector3 source = MakeCurveTestCurve<Vector3f>(
        {Keyframe<Vector3f>(1, Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)), Keyframe<Vector3f>(3, Vector3f(-1, -2, -3))});
    source.m_PostInfinity = static_cast<int32_t>(CurveWrapMode::Repeat);
    source.m_RotationOrder = kOrderZYX;
    AnimationCurveFloat parts[3];
    Vector3CurveToFloatCurves(source, parts);
    for (int c = 0; c < 3; ++c)
    {
        SCOPED_TRACE(c);
        ASSERT_EQ(parts[c].GetKeyCount(), 2);
        EXPECT_EQ(parts[c].GetKey(0).value, source.GetKey(0).value[c]);
        EXPECT_EQ(parts[c].GetKey(0).inSlope, source.GetKey(0).inSlope[c]);
        EXPECT_EQ(parts[c].GetKey(0).outSlope, source.GetKey(0).outSlope[c]);
        EXPECT_EQ(parts[c].GetKey(1).time, 3.0f);
        EXPECT_EQ(parts[c].m_PostInfinity, static_cast<int32_t>(CurveWrapMode::Repeat));
        EXPECT_EQ(parts[c].m_RotationOrder, kOrderZYX);
        // 4.5 lies past the last key at 3, where the result depends on the copied wrap code; 1.5
        // and 2 test the interpolation between the keys. The comparison allows a few units in the
        // last place, since scalar and vector evaluation may round differently.
        for (float t : {1.5f, 2.0f, 4.5f})
            EXPECT_FLOAT_EQ(parts[c].Evaluate(t), source.Evaluate(t)[c]);
    }
}

TEST(RotationCurveConversions, EvaluateEulerCurvesUsesDegreesAndTheXCurvesOrder)
{
    AnimationCurveFloat x = MakeCurveTestFloatCurve({{0, 30, 0, 0}});
    const AnimationCurveFloat y = MakeCurveTestFloatCurve({{0, 45, 0, 0}});
    // With flat slopes at both ends the curve passes its middle value at half time, so z is 45
    // degrees at 0.5.
    const AnimationCurveFloat z = MakeCurveTestFloatCurve({{0, 0, 0, 0}, {1, 90, 0, 0}});
    for (RotationOrder order : {kOrderZXY, kOrderXYZ, kOrderYZX})
    {
        SCOPED_TRACE(order);
        // Only x gets the order. y and z keep the one they were created with, so taking it from
        // either of them would fail for some of the orders.
        x.m_RotationOrder = order;
        const Vector3f radians = Vector3f(30, 45, 45) * kConversionTestsDegToRad;
        EXPECT_TRUE(CurveValuesNear(EvaluateEulerCurves(x, y, z, 0.5f), EulerToQuaternion(radians, order), 1e-6f));
    }
    x.m_RotationOrder = kOrderZXY;
    // Curves without keys count as 0 degrees, and time 3 lies past x's only key, which still gives
    // 90. A quarter turn about x is (sin 45°, 0, 0, cos 45°), whatever the rotation order, because
    // the other two angles are zero.
    EXPECT_TRUE(CurveValuesNear(EvaluateEulerCurves(MakeCurveTestFloatCurve({{0, 90, 0, 0}}), AnimationCurveFloat(), AnimationCurveFloat(), 3.0f),
                                Quaternionf(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)), 1e-6f));
}

TEST(RotationCurveConversions, EulerCurvesBecomeAQuaternionCurveWithAKeyAtEveryTime)
{
    AnimationCurveFloat x = MakeCurveTestFloatCurve({{0, 0, 90, 90}, {1, 90, 90, 90}});
    x.m_PreInfinity = static_cast<int32_t>(CurveWrapMode::Repeat);
    x.m_PostInfinity = static_cast<int32_t>(CurveWrapMode::PingPong);
    // This key alone brings in the time 0.5; times shared by x and z must appear once, so the
    // union is 0, 0.5, 1.
    const AnimationCurveFloat y = MakeCurveTestFloatCurve({{0.5f, 20, 0, 0}});
    const AnimationCurveFloat z = MakeCurveTestFloatCurve({{0, 0, 0, 0}, {1, 0, 0, 0}});
    AnimationCurveQuaternion out;
    EulerCurvesToQuaternionCurve(x, y, z, out);

    ASSERT_EQ(CurveTestTimes(out), (std::vector<float>{0, 0.5f, 1}));
    for (const Keyframe<Quaternionf>& key : out.GetKeys())
    {
        SCOPED_TRACE(key.time);
        EXPECT_TRUE(CurveValuesNear(key.value, EvaluateEulerCurves(x, y, z, key.time), 1e-6f));
    }
    // The outward slopes of the end keys have no segment to follow and are expected to be zero.
    EXPECT_EQ(out.GetKey(0).inSlope, Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(out.GetKey(2).outSlope, Quaternionf(0, 0, 0, 0));
    // The wrap codes were set on x alone, so x is where the output takes them from.
    EXPECT_EQ(out.m_PreInfinity, static_cast<int32_t>(CurveWrapMode::Repeat));
    EXPECT_EQ(out.m_PostInfinity, static_cast<int32_t>(CurveWrapMode::PingPong));
    // The slopes follow the rotation, so the curve stays close to the Euler curves between keys.
    for (float t = 0.0f; t <= 1.0f; t += 0.0625f)
    {
        SCOPED_TRACE(t);
        EXPECT_TRUE(CurveValuesNear(out.Evaluate(t), EvaluateEulerCurves(x, y, z, t), 2e-3f));
    }
}

TEST(RotationCurveConversions, QuaternionCurveToEulerCurvesConvertsAnglesAndSlopes)
{
    // A turn about z at 10 degrees per second from 175 to 205 degrees: the Euler angle wraps
    // from +175 to −155, while the slopes stay 10 across the wrap.
    AnimationCurveQuaternion curve = MakeCurveTestCurve<Quaternionf>(
        {Keyframe<Quaternionf>(0, ConversionTestsAboutZ(175), ConversionTestsAboutZRate(175, 10), ConversionTestsAboutZRate(175, 10)),
         Keyframe<Quaternionf>(3, ConversionTestsAboutZ(205), ConversionTestsAboutZRate(205, 10), ConversionTestsAboutZRate(205, 10))});
    curve.m_PostInfinity = static_cast<int32_t>(CurveWrapMode::Repeat);
    AnimationCurveFloat angles[3];
    angles[0].m_RotationOrder = kOrderXYZ;
    QuaternionCurveToEulerCurves(curve, angles);

    ASSERT_EQ(angles[2].GetKeyCount(), 2);
    EXPECT_NEAR(angles[2].GetKey(0).value, 175.0f, 1e-3f);
    EXPECT_NEAR(angles[2].GetKey(1).value, -155.0f, 1e-3f);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        // The control rotations lie on the chord, not the arc: 2·atan(Δ/2) of the 10-degree step.
        EXPECT_NEAR(angles[2].GetKey(i).inSlope, 10.0f, 0.05f);
        // Worked out, the 10-degree step (a third of the 30-degree segment) is Δ = 0.17453, and
        // 2·atan(0.08727) = 0.17409 radians or 9.975 degrees. That is 0.025 short of 10, hence the
        // tolerance of 0.05.
        EXPECT_NEAR(angles[2].GetKey(i).outSlope, 10.0f, 0.05f);
        EXPECT_NEAR(angles[0].GetKey(i).value, 0.0f, 1e-3f);
        EXPECT_NEAR(angles[1].GetKey(i).outSlope, 0.0f, 1e-3f);
    }
    for (const AnimationCurveFloat& axis : angles)
    {
        EXPECT_EQ(axis.m_PostInfinity, static_cast<int32_t>(CurveWrapMode::Repeat));
        EXPECT_EQ(axis.m_PreInfinity, static_cast<int32_t>(CurveWrapMode::Clamp));
    }
    // The outputs keep their own rotation order.
    EXPECT_EQ(angles[0].m_RotationOrder, kOrderXYZ);
    EXPECT_EQ(angles[1].m_RotationOrder, kOrderZXY);
}

TEST(RotationCurveConversions, QuaternionCurveToEulerCurvesNeedsTwoKeysAndNeverDividesByZero)
{
    AnimationCurveFloat angles[3];
    // A marker key: a source with one key must leave the outputs as they are, so this key survives
    // and angles[0] stays empty.
    angles[1] = MakeCurveTestFloatCurve({{0, 5, 0, 0}});
    const AnimationCurveQuaternion single = MakeCurveTestCurve<Quaternionf>({Keyframe<Quaternionf>(0, ConversionTestsAboutZ(30))});
    QuaternionCurveToEulerCurves(single, angles);
    EXPECT_EQ(angles[1].GetKeyCount(), 1);
    EXPECT_EQ(angles[1].GetKey(0).value, 5.0f);
    EXPECT_EQ(angles[0].GetKeyCount(), 0);

    // Two keys at one time (as a file may hold them) give flat slopes instead of infinite ones.
    const AnimationCurveQuaternion jump = MakeCurveTestCurve<Quaternionf>(
        {Keyframe<Quaternionf>(1, ConversionTestsAboutZ(10), Quaternionf(0, 0, 1, 0), Quaternionf(0, 0, 1, 0)),
         Keyframe<Quaternionf>(1, ConversionTestsAboutZ(50), Quaternionf(0, 0, 1, 0), Quaternionf(0, 0, 1, 0))});
    // The same outputs are used again, so the marker key in angles[1] must now give way to
    // converted keys.
    QuaternionCurveToEulerCurves(jump, angles);
    for (const AnimationCurveFloat& axis : angles)
    {
        for (const Keyframe<float>& key : axis.GetKeys())
        {
            // Exact equality with zero also rejects NaN, which a division of zero by the zero
            // segment length would give.
            EXPECT_EQ(key.inSlope, 0.0f);
            EXPECT_EQ(key.outSlope, 0.0f);
        }
    }
    EXPECT_NEAR(angles[2].GetKey(1).value, 50.0f, 1e-3f);
}

TEST(RotationCurveConversions, EnsureQuaternionContinuityFlipsKeysIntoOneHemisphere)
{
    const Quaternionf q = ConversionTestsAboutZ(40);
    const Quaternionf in(1, 2, 3, 4);
    const Quaternionf out(5, 6, 7, 8);
    struct Row
    {
        const char* name;
        float signs[3];
        // The factor applied to each key's slopes, not the final sign of its value. For signs 1,
        // −1, −1 the first key is flipped to match the last, so its factor is −1; the others stay
        // negative with factor 1.
        float expectedSlopeSigns[3];
    };
    const Row rows[] = {
        {"a middle key of the other sign is flipped with its slopes", {1, -1, 1}, {1, -1, 1}},
        {"the first key is compared with the last", {-1, 1, 1}, {-1, 1, 1}},
        {"a whole run of the other sign follows the last key", {1, -1, -1}, {-1, 1, 1}},
        {"keys in one hemisphere stay", {1, 1, 1}, {1, 1, 1}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnimationCurveQuaternion curve;
        for (int i = 0; i < 3; ++i)
            curve.GetKeys().push_back(Keyframe<Quaternionf>(static_cast<float>(i), q * row.signs[i], in, out));
        // Evaluating first lets the curve cache a segment, which gives the cache check at the end
        // of the loop something to detect.
        curve.Evaluate(0.5f);
        EnsureQuaternionContinuity(curve);
        // Whichever keys are flipped, all three end with the sign the last key came with. Negation
        // is exact in floating point, so the values can be compared with EXPECT_EQ.
        const Quaternionf expectedValue = row.signs[2] * q;
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(curve.GetKey(i).value, expectedValue);
            EXPECT_EQ(curve.GetKey(i).inSlope, in * row.expectedSlopeSigns[i]);
            EXPECT_EQ(curve.GetKey(i).outSlope, out * row.expectedSlopeSigns[i]);
        }
        // An infinite start time marks an emptied cache. It is expected in each row, even the one
        // where no key is flipped.
        EXPECT_EQ(curve.GetEvaluationCache().startTime, std::numeric_limits<float>::infinity());
    }
}

TEST(RotationCurveConversions, ContinuityWithRecalculatedSlopesFlipsValuesThenSmooths)
{
    const Quaternionf a = ConversionTestsAboutZ(0);
    const Quaternionf b = ConversionTestsAboutZ(60);
    const Quaternionf c = ConversionTestsAboutZ(90);
    AnimationCurveQuaternion curve = MakeCurveTestCurve<Quaternionf>(
        {Keyframe<Quaternionf>(0, a, Quaternionf(9, 9, 9, 9), Quaternionf(9, 9, 9, 9)), Keyframe<Quaternionf>(1, -b),
         Keyframe<Quaternionf>(3, c)});
    // The flip has to come before the slopes. With −b in place, the z part of key 1's slope would
    // be the mean of −0.5 and 0.6036, about 0.05; after the flip it is the mean of 0.5 and 0.1036,
    // about 0.30. The slopes of 9 on key 0 must be overwritten too.
    EnsureQuaternionContinuityAndRecalculateSlopes(curve);

    AnimationCurveQuaternion expected = MakeCurveTestCurve<Quaternionf>({Keyframe<Quaternionf>(0, a), Keyframe<Quaternionf>(1, b), Keyframe<Quaternionf>(3, c)});
    for (int i = 0; i < 3; ++i)
        expected.ComputeSmoothSlope(i);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(curve.GetKey(i).value, expected.GetKey(i).value);
        EXPECT_TRUE(CurveValuesNear(curve.GetKey(i).inSlope, expected.GetKey(i).inSlope, 1e-6f));
        EXPECT_TRUE(CurveValuesNear(curve.GetKey(i).outSlope, expected.GetKey(i).outSlope, 1e-6f));
    }
    // Key 1's smooth slope is the mean of its secants after the flip: (b − a)/1 and (c − b)/2.
    EXPECT_TRUE(CurveValuesNear(curve.GetKey(1).inSlope, (b - a) * 0.5f + (c - b) * 0.25f, 1e-6f));
}

// The two values are opposite, so with finite times the first key would be flipped to match the
// last. Finding both unchanged shows that the infinite end time stops the pass before it touches a
// key.
TEST(RotationCurveConversions, ContinuityLeavesCurvesWithoutAFiniteRangeAlone)
{
    AnimationCurveQuaternion curve = MakeCurveTestCurve<Quaternionf>(
        {Keyframe<Quaternionf>(0, Quaternionf(0, 0, 0, 1)), Keyframe<Quaternionf>(std::numeric_limits<float>::infinity(), Quaternionf(0, 0, 0, -1))});
    EnsureQuaternionContinuity(curve);
    EXPECT_EQ(curve.GetKey(0).value, Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(curve.GetKey(1).value, Quaternionf(0, 0, 0, -1));
}
