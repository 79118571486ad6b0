// Sampling a legacy clip onto a hierarchy, against poses the test computes itself in double
// precision from the keys with the cubic Hermite formula, after wrapping the time by its own rule.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/AnimationPlayables/WrapAnimationTime.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Hierarchy/Tests/SkeletonFixture.h"
#include "Runtime/Animation/Legacy/SampleAnimation.h"
#include "Runtime/Animation/Legacy/Tests/HermiteReference.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Curves/CurveWrapMode.h"

namespace
{
// Brings t into [start, start + length). Using floor rather than a truncating remainder keeps
// times before the start right: for -0.5 over 0 to 2 the quotient floors to -1, giving 1.5. The
// length must not be zero.
double Repeat(double t, double start, double length)
{
    return t - std::floor((t - start) / length) * length;
}

// A triangle wave: d is first reduced to one period of twice the length, then its distance from
// the middle of that period is taken off the length. For 5 over 0 to 2, d reduces to 1, which lies
// 1 from the middle, so the result is 1.
double PingPong(double t, double start, double length)
{
    const double d = t - start;
    return length - std::fabs(d - 2 * length * std::floor(d / (2 * length)) - length) + start;
}

// The clip's wrap, as the test reads the wrap modes: 1 and 8 clamp, 2 repeats, 4 ping-pongs.
double WrapClipTime(double start, double stop, int mode, double t)
{
    // The stop itself is not inside the range. A time of exactly 3 in a clip of 0 to 3 goes on to
    // the switch, where repeating gives 0 while clamping and ping-pong give 3.
    if (t >= start && t < stop)
        return t;
    switch (mode)
    {
    case 1:
    case 8:
        return t >= stop ? stop : start;
    case 2:
        return Repeat(t, start, stop - start);
    case 4:
        return PingPong(t, start, stop - start);
    default:
        // Other modes leave the time outside the range, and the curve's own ends decide the value
        // there.
        return t;
    }
}

// Three components of Vector3 keys, each a key list.
struct Vector3Keys
{
    // The lists must be equally long and agree on their times, since MakeVector3Curve takes the
    // key count and each key's time from x alone.
    std::vector<HermiteKey> x, y, z;
};

AnimationCurveVector3 MakeVector3Curve(const Vector3Keys& keys)
{
    AnimationCurveVector3 curve;
    for (size_t i = 0; i < keys.x.size(); ++i)
    {
        // The reference keys are doubles and are narrowed only here, so the expected values are
        // computed without the curve's float rounding.
        Keyframe<Vector3f> key(float(keys.x[i].time), Vector3f(float(keys.x[i].value), float(keys.y[i].value), float(keys.z[i].value)),
            Vector3f(float(keys.x[i].inSlope), float(keys.y[i].inSlope), float(keys.z[i].inSlope)),
            Vector3f(float(keys.x[i].outSlope), float(keys.y[i].outSlope), float(keys.z[i].outSlope)));
        curve.AddKey(key);
    }
    return curve;
}

// Position of Hips: four keys with unequal in- and out-slopes.
const Vector3Keys kPositionKeys = {
    {{0, 0, 0, 1}, {1, 2, 0.5, -1}, {2.5, 1, 0, 2}, {3, 4, 1, 0}},
    {{0, 1, 0, -1}, {1, 0, 2, 0.25}, {2.5, 3, 1, -2}, {3, 2, 1, 0}},
    {{0, 2, 0, 0.5}, {1, 1, -1, 3}, {2.5, -1, 0, 1}, {3, 0, 1, 0}},
};
// The float curve on Hips' "m_LocalPosition.y", which wins over the position curve's y.
const std::vector<HermiteKey> kFloatKeys = {{0, 5, 0, 1}, {3, -2, 0.5, 0}};
// Rotation of Hips/Spine, component by component (x, y, z, w).
const std::vector<HermiteKey> kRotationKeys[4] = {
    {{0, 0, 0.2, 0.3}, {1.5, 0.3, 0.1, -0.2}, {3, 0, 0, 0}},
    {{0, 0, 0, 0.1}, {1.5, 0.2, 0, 0.1}, {3, 0.5, 0, 0}},
    {{0, 0, 0, 0}, {1.5, 0.1, 0.2, 0}, {3, 0, 0, 0}},
    {{0, 1, 0, 0}, {1.5, 0.9, 0, 0.1}, {3, 0.8, 0, 0}},
};
// Euler angles of Arm about x alone (degrees), so no rotation order takes part.
const std::vector<HermiteKey> kEulerXKeys = {{0, 0, 10, 10}, {3, 90, 40, 40}};
// The three components end at different values (2, 0.5 and 1), so a mix-up between x, y and z
// would show.
const Vector3Keys kScaleKeys = {
    {{0, 1, 0, 0}, {3, 2, 0, 0}}, {{0, 1, 0, 0}, {3, 0.5, 0, 0}}, {{0, 1, 0, 0}, {3, 1, 0, 0}}};
} // namespace

class SampleAnimationTest : public AnimationHierarchyTest
{
protected:
    void SetUp() override
    {
        AnimationHierarchyTest::SetUp();
        m_Clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
        // Puts the clip on the base fixture's object list; the TearDown below does not destroy it
        // itself.
        m_Objects.push_back(m_Clip);
        m_Clip->SetLegacy(true);
        // The number is the parent's index, -1 for the root. Tests use the same indices in m_Tree:
        // 1 is Hips, 2 is Hips/Spine, 3 is Arm.
        m_Tree = MakeTree({{"Root", -1}, {"Hips", 0}, {"Spine", 1}, {"Arm", 0}});
    }
    void TearDown() override
    {
        GetTypeTreeCache().Clear();
        AnimationHierarchyTest::TearDown();
    }

    void AddPosition(const char* path, const Vector3Keys& keys)
    {
        Vector3Curve curve;
        curve.path = path;
        curve.curve = MakeVector3Curve(keys);
        m_Clip->GetPositionCurves().push_back(curve);
        // The curve list is changed directly through its getter, so the clip has to be told that
        // its start and stop may have moved. The other helpers do the same.
        m_Clip->InvalidateRange();
    }
    void AddScale(const char* path, const Vector3Keys& keys)
    {
        Vector3Curve curve;
        curve.path = path;
        curve.curve = MakeVector3Curve(keys);
        m_Clip->GetScaleCurves().push_back(curve);
        m_Clip->InvalidateRange();
    }
    void AddEulerX(const char* path)
    {
        Vector3Keys keys;
        keys.x = kEulerXKeys;
        // Flat zero curves with keys at x's two times, as MakeVector3Curve reads y and z at x's
        // indices.
        keys.y = {{0, 0, 0, 0}, {3, 0, 0, 0}};
        keys.z = keys.y;
        Vector3Curve curve;
        curve.path = path;
        curve.curve = MakeVector3Curve(keys);
        m_Clip->GetEulerCurves().push_back(curve);
        m_Clip->InvalidateRange();
    }
    void AddRotation(const char* path)
    {
        QuaternionCurve curve;
        curve.path = path;
        for (size_t i = 0; i < kRotationKeys[0].size(); ++i)
        {
            // Gathers one field (value, in-slope or out-slope) of key i from the four component
            // lists into a quaternion. The member pointer lets the three uses share this code.
            const auto q = [&](double HermiteKey::*field) {
                return Quaternionf(float(kRotationKeys[0][i].*field), float(kRotationKeys[1][i].*field),
                    float(kRotationKeys[2][i].*field), float(kRotationKeys[3][i].*field));
            };
            curve.curve.AddKey(Keyframe<Quaternionf>(float(kRotationKeys[0][i].time), q(&HermiteKey::value), q(&HermiteKey::inSlope), q(&HermiteKey::outSlope)));
        }
        // Its own ends: ping-pong before the first key, repeat after the last.
        curve.curve.m_PreInfinity = int32_t(CurveWrapMode::PingPong);
        curve.curve.m_PostInfinity = int32_t(CurveWrapMode::Repeat);
        // The end modes were written straight into the fields, so anything the curve cached under
        // the old ones has to be dropped.
        curve.curve.InvalidateCache();
        m_Clip->GetRotationCurves().push_back(curve);
        m_Clip->InvalidateRange();
    }
    void AddFloat(const char* path, const TypeRecord* type, const char* attribute, const std::vector<HermiteKey>& keys)
    {
        FloatCurve curve;
        curve.path = path;
        curve.classID = type;
        curve.attribute = attribute;
        for (const HermiteKey& key : keys)
            curve.curve.AddKey(Keyframe<float>(float(key.time), float(key.value), float(key.inSlope), float(key.outSlope)));
        m_Clip->GetFloatCurves().push_back(curve);
        m_Clip->InvalidateRange();
    }

    // The object that is sampled. Curve paths are relative to it, which is why they read
    // "Hips/Spine" and not "Root/Hips/Spine".
    GameObject& RootObject() { return *m_Tree[0]->GetGameObjectPtr(); }

    AnimationClip* m_Clip = nullptr;
    std::vector<Transform*> m_Tree;
};

TEST(WrapAnimationTime, EachModeBringsTheTimeBackAsItsRuleSays)
{
    // All rows use the range 0 to 2. The end itself tells the modes apart: 2.0 repeats to 0 but
    // ping-pongs to 2. Modes 0 and 3 return 5 and 7 unchanged.
    const struct
    {
        int mode;
        float time;
        float expected;
    } rows[] = {{2, 5.0f, 1.0f}, {1, 5.0f, 2.0f}, {8, 5.0f, 2.0f}, {8, -1.0f, 0.0f}, {0, 5.0f, 5.0f}, {4, 3.0f, 1.0f},
        {4, 5.0f, 1.0f}, {2, -0.5f, 1.5f}, {2, 2.0f, 0.0f}, {4, 2.0f, 2.0f}, {3, 7.0f, 7.0f}, {2, 1.25f, 1.25f}};
    for (const auto& row : rows)
    {
        EXPECT_FLOAT_EQ(WrapAnimationTime(0.0f, 2.0f, row.mode, row.time), row.expected) << row.mode << " at " << row.time;
    }
}

TEST(WrapAnimationTime, ARangeWithoutLengthRepeatsAndPingPongsToItsStart)
{
    // Both formulas divide by the length, so a range from 1.5 to 1.5 would yield NaN unless it is
    // handled separately.
    for (int mode : {2, 4})
    {
        const float wrapped = WrapAnimationTime(1.5f, 1.5f, mode, 4.0f);
        EXPECT_FALSE(std::isnan(wrapped)) << mode;
        EXPECT_EQ(wrapped, 1.5f) << mode;
    }
    // Clamping needs no division: 4 lies past the stop, which is 1.5 too.
    EXPECT_EQ(WrapAnimationTime(1.5f, 1.5f, 1, 4.0f), 1.5f);
}

TEST_F(SampleAnimationTest, EveryWrittenPoseMatchesTheKeysInEveryWrapMode)
{
    AddPosition("Hips", kPositionKeys);
    // Both curves drive Hips' y and disagree clearly, 5 against 1 at time 0, so the check on y
    // shows which was applied.
    AddFloat("Hips", Transform::GetClassTypeRecord(), "m_LocalPosition.y", kFloatKeys);
    AddRotation("Hips/Spine");
    AddEulerX("Arm");
    AddScale("Arm", kScaleKeys);
    float start = 0.0f;
    float stop = 0.0f;
    m_Clip->GetRange(start, stop);
    // The wrap below is computed with 0 and 3 written out, so the clip's range must be exactly
    // that.
    ASSERT_FLOAT_EQ(start, 0.0f);
    ASSERT_FLOAT_EQ(stop, 3.0f);

    for (int mode : {0, 1, 2, 4, 8})
    {
        for (int i = 0; i < 40; ++i)
        {
            // Runs from -3.7 to 7.61, more than one clip length before the start and more than two
            // after it. No step falls on a key or a wrap boundary.
            const float time = -3.7f + 0.29f * float(i);
            SampleAnimation(RootObject(), *m_Clip, mode, time);
            const double t = WrapClipTime(0.0, 3.0, mode, double(WrapAnimationTime(0.0f, 3.0f, mode, time)));
            SCOPED_TRACE(testing::Message() << "mode " << mode << " time " << time);

            const Vector3f position = m_Tree[1]->GetLocalPosition();
            EXPECT_NEAR(position.x, EvaluateKeys(kPositionKeys.x, t), 1e-5);
            EXPECT_NEAR(position.y, EvaluateKeys(kFloatKeys, t), 1e-5) << "the float curve wins";
            EXPECT_NEAR(position.z, EvaluateKeys(kPositionKeys.z, t), 1e-5);

            // The rotation curve follows its own ends outside its keys (from its last key's time on,
            // as the clip's wrap does).
            double rt = t;
            // For example -1 ping-pongs to 1. The upper branch also matters when the clip clamps:
            // t is then 3, which repeats to 0, so the rotation shows its first key while the
            // position holds its last.
            if (rt < 0.0)
                rt = PingPong(rt, 0.0, 3.0);
            else if (rt >= 3.0)
                rt = Repeat(rt, 0.0, 3.0);
            double q[4];
            double length = 0.0;
            for (int c = 0; c < 4; ++c)
            {
                q[c] = EvaluateKeys(kRotationKeys[c], rt);
                length += q[c] * q[c];
            }
            // The components are interpolated separately, so the result is not a unit quaternion:
            // the middle key (0.3, 0.2, 0.1, 0.9) has length about 0.975. The sampled rotation is
            // compared with the normalised one.
            length = std::sqrt(length);
            const Quaternionf rotation = m_Tree[2]->GetLocalRotation();
            EXPECT_NEAR(rotation.x, q[0] / length, 1e-5);
            EXPECT_NEAR(rotation.y, q[1] / length, 1e-5);
            EXPECT_NEAR(rotation.z, q[2] / length, 1e-5);
            EXPECT_NEAR(rotation.w, q[3] / length, 1e-5);

            // Dividing by 360 instead of 180 turns degrees into half the angle in radians, as a
            // quaternion needs: 90 degrees gives pi/4. With x the only axis, the rotation is (sin,
            // 0, 0, cos) of that half angle.
            const double half = EvaluateKeys(kEulerXKeys, t) * 3.14159265358979323846 / 360.0;
            const Quaternionf euler = m_Tree[3]->GetLocalRotation();
            EXPECT_NEAR(euler.x, std::sin(half), 1e-5);
            EXPECT_NEAR(euler.y, 0.0, 1e-5);
            EXPECT_NEAR(euler.z, 0.0, 1e-5);
            EXPECT_NEAR(euler.w, std::cos(half), 1e-5);

            const Vector3f scale = m_Tree[3]->GetLocalScale();
            EXPECT_NEAR(scale.x, EvaluateKeys(kScaleKeys.x, t), 1e-5);
            EXPECT_NEAR(scale.y, EvaluateKeys(kScaleKeys.y, t), 1e-5);
            EXPECT_NEAR(scale.z, EvaluateKeys(kScaleKeys.z, t), 1e-5);
        }
    }
}

TEST_F(SampleAnimationTest, AnEulerCurveOverridesARotationCurveOnTheSameObject)
{
    AddRotation("Arm");
    AddEulerX("Arm");
    SampleAnimation(RootObject(), *m_Clip, 0, 1.5f);
    // The Euler curve gives 33.75 degrees at 1.5, so x should be about 0.290. The rotation curve
    // would give about 0.308, far outside the tolerance.
    const double half = EvaluateKeys(kEulerXKeys, 1.5) * 3.14159265358979323846 / 360.0;
    EXPECT_NEAR(m_Tree[3]->GetLocalRotation().x, std::sin(half), 1e-5);
    EXPECT_NEAR(m_Tree[3]->GetLocalRotation().w, std::cos(half), 1e-5);
}

TEST_F(SampleAnimationTest, AZeroRotationKeyGivesTheIdentity)
{
    QuaternionCurve curve;
    curve.path = "Hips";
    // Both keys are all zero, so the interpolated quaternion has length 0 and cannot be normalised
    // by dividing.
    curve.curve.AddKey(Keyframe<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 0)));
    curve.curve.AddKey(Keyframe<Quaternionf>(1.0f, Quaternionf(0, 0, 0, 0)));
    m_Clip->GetRotationCurves().push_back(curve);
    m_Clip->InvalidateRange();
    // Starts from a rotation other than the identity, so the checks below can pass only if the
    // sampling wrote one.
    m_Tree[1]->WriteLocalRotation(Quaternionf(0.6f, 0.0f, 0.0f, 0.8f), 0);
    SampleAnimation(RootObject(), *m_Clip, 0, 0.5f);
    const Quaternionf rotation = m_Tree[1]->GetLocalRotation();
    EXPECT_EQ(rotation.x, 0.0f);
    EXPECT_EQ(rotation.w, 1.0f);
}

TEST_F(SampleAnimationTest, AClipOfObjectReferenceCurvesOnlyChangesNothing)
{
    PPtrCurve curve;
    curve.path = "Hips";
    curve.attribute = "m_Sprite";
    curve.classID = Transform::GetClassTypeRecord();
    curve.curve.push_back(PPtrKeyframe{0.0f, 0});
    curve.curve.push_back(PPtrKeyframe{1.0f, 0});
    m_Clip->GetPPtrCurves().push_back(curve);
    m_Clip->InvalidateRange();
    // A position other than the default makes an unwanted write visible.
    m_Tree[1]->WriteLocalPosition(Vector3f(1, 2, 3), 0);
    LogCapture log;
    SampleAnimation(RootObject(), *m_Clip, 0, 0.5f);
    EXPECT_EQ(m_Tree[1]->GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(SampleAnimationTest, ANonLegacyClipIsReportedOncePerCallAndStillApplied)
{
    m_Clip->SetLegacy(false);
    AddPosition("Hips", kPositionKeys);
    LogCapture log;
    SampleAnimation(RootObject(), *m_Clip, 0, 1.0f);
    EXPECT_EQ(log.CountContaining("Non-Legacy animations cannot be sampled outside the Editor without an Animator. If you "
                                  "want to sample this clip outside the Editor, add an Animator Component to this GameObject"),
        1);
    // The pose is applied in spite of the report: x is 2 at the key at time 1.
    EXPECT_NEAR(m_Tree[1]->GetLocalPosition().x, 2.0, 1e-5);
    SampleAnimation(RootObject(), *m_Clip, 0, 2.0f);
    // The log was not cleared, so two entries mean one from each call: the report is repeated, and
    // nothing else was logged.
    EXPECT_EQ(log.Entries().size(), 2u);
}

TEST_F(SampleAnimationTest, CurvesOnMissingPathsOrWithInfiniteEndsAreSkipped)
{
    // Hips has no child called Missing, so this path leads to no transform.
    AddPosition("Hips/Missing", kPositionKeys);
    Vector3Keys infinite = kScaleKeys;
    // Only the last key moves to infinity; the first stays at 0. All three lists change together
    // to keep their times equal.
    infinite.x.back().time = INFINITY;
    infinite.y.back().time = INFINITY;
    infinite.z.back().time = INFINITY;
    AddScale("Hips", infinite);
    AddScale("Arm", kScaleKeys);
    // Samples at Arm's last key, where x is 2. A skipped curve must not stop the ones after it.
    SampleAnimation(RootObject(), *m_Clip, 0, 3.0f);
    EXPECT_EQ(m_Tree[1]->GetLocalScale(), Vector3f(1, 1, 1)) << "the curve with an infinite end";
    EXPECT_NEAR(m_Tree[3]->GetLocalScale().x, 2.0, 1e-5) << "the other curves are still applied";
}
