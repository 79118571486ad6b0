// A clip's curves copied over a frame range: the ends in either order, ranges a curve has no keys
// in, the loop key and the records that never take part.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/ClipCurveRangeCopy.h"
#include "Runtime/Animation/Clips/Tests/AnimationClipTestSupport.h"
#include "Runtime/Math/Curves/CurveWrapMode.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// Builds one source clip with a curve of several kinds, so that a single copy shows how each kind
// is treated. The tests read back keys by index, so new keys or curves in MakeSource shift the
// counts they expect.
class ClipCurveRangeCopyTest : public AnimationClipTest
{
protected:
    // A source clip at 30 samples per second: a float curve over [0, 2], a position curve over
    // [0, 2], a rotation curve whose last key lies on the other hemisphere of its first, a float
    // curve over [3, 4] only, and an object-reference curve.
    AnimationClip* MakeSource()
    {
        AnimationClip* clip = MakeClip("Source");
        clip->SetFrameRate(30.0f);
        FloatCurve alpha;
        alpha.path = "Body";
        alpha.attribute = "m_Alpha";
        alpha.classID = AnimationClip::GetClassTypeRecord();
        alpha.script = 77;
        // The range 0.5 to 1.5 used below falls between these keys on both sides and holds the
        // middle one. The copy therefore needs two computed end keys around one taken from the
        // source.
        const Keyframe<float> alphaKeys[] = {{0.0f, 1.0f, 0.0f, 2.0f}, {1.0f, 3.0f, -1.0f, 0.5f}, {2.0f, 0.0f, 0.0f, 0.0f}};
        alpha.curve.SetKeys(alphaKeys, 3);
        clip->GetFloatCurves().push_back(alpha);

        Vector3Curve position;
        position.path = "Body/Arm";
        const Keyframe<Vector3f> positionKeys[] = {{0.0f, Vector3f(0, 0, 0)}, {2.0f, Vector3f(4, 2, -2)}};
        position.curve.SetKeys(positionKeys, 2);
        clip->GetPositionCurves().push_back(position);

        Vector3Curve euler;
        euler.path = "Body";
        euler.curve.SetKeys(positionKeys, 2);
        // A value set by hand, so that a test can tell whether the copy carries the rotation order
        // along.
        euler.curve.m_RotationOrder = 2;
        clip->GetEulerCurves().push_back(euler);

        QuaternionCurve rotation;
        rotation.path = "Body";
        const float h = std::sqrt(0.5f);
        // The dot product of the two keys is -h, about -0.707. The negative sign puts them on
        // opposite hemispheres, the case in which a loop key may need its sign flipped.
        const Keyframe<Quaternionf> rotationKeys[] = {{0.0f, Quaternionf(0, 0, 0, 1)}, {2.0f, Quaternionf(0, 0, h, -h)}};
        rotation.curve.SetKeys(rotationKeys, 2);
        clip->GetRotationCurves().push_back(rotation);

        FloatCurve late;
        late.path = "Late";
        late.attribute = "m_Late";
        // These keys start after the other curves have ended at 2, so a range can be chosen that
        // meets this curve alone, or the others without it.
        const Keyframe<float> lateKeys[] = {{3.0f, 1.0f}, {4.0f, 2.0f}};
        late.curve.SetKeys(lateKeys, 2);
        clip->GetFloatCurves().push_back(late);

        PPtrCurve sprite;
        sprite.attribute = "m_Sprite";
        sprite.curve.push_back(PPtrKeyframe{0.0f, 5});
        clip->GetPPtrCurves().push_back(sprite);
        return clip;
    }
};

// Compares times and raw value bytes with no tolerance, so even 0 and -0 count as different; T
// must have no padding for that to hold. The ASSERT on the counts leaves this helper only, and the
// calling test runs on.
template<typename T>
void ExpectSameKeys(const AnimationCurve<T>& a, const AnimationCurve<T>& b)
{
    ASSERT_EQ(a.GetKeyCount(), b.GetKeyCount());
    for (int i = 0; i < a.GetKeyCount(); ++i)
    {
        EXPECT_EQ(a.GetKey(i).time, b.GetKey(i).time) << i;
        EXPECT_TRUE(std::memcmp(&a.GetKey(i).value, &b.GetKey(i).value, sizeof(T)) == 0) << i;
    }
}

TEST_F(ClipCurveRangeCopyTest, SwappedEndsGiveTheSameCurvesShiftedToZero)
{
    AnimationClip* source = MakeSource();
    AnimationClip* ordered = MakeClip("Ordered");
    AnimationClip* swapped = MakeClip("Swapped");
    // The third argument asks for the loop key. With false the copy ends at the range's own end.
    CopyClipCurvesInRange(*source, *ordered, false, 0.5f, 1.5f);
    CopyClipCurvesInRange(*source, *swapped, false, 1.5f, 0.5f);

    ASSERT_EQ(ordered->GetFloatCurves().size(), 1u) << "the curve without keys in the range is dropped";
    ASSERT_EQ(swapped->GetFloatCurves().size(), 1u);
    ExpectSameKeys(ordered->GetFloatCurves()[0].curve, swapped->GetFloatCurves()[0].curve);
    ASSERT_EQ(ordered->GetPositionCurves().size(), 1u);
    ExpectSameKeys(ordered->GetPositionCurves()[0].curve, swapped->GetPositionCurves()[0].curve);
    ASSERT_EQ(ordered->GetRotationCurves().size(), 1u);
    ExpectSameKeys(ordered->GetRotationCurves()[0].curve, swapped->GetRotationCurves()[0].curve);

    const FloatCurve& alpha = ordered->GetFloatCurves()[0];
    const AnimationCurveFloat& original = source->GetFloatCurves()[0].curve;
    // Source times 0.5, 1.0 and 1.5 move by -0.5 to 0, 0.5 and 1: an evaluated key at each end and
    // the source's middle key between them.
    ASSERT_EQ(alpha.curve.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(alpha.curve.GetKey(0).time, 0.0f);
    EXPECT_FLOAT_EQ(alpha.curve.GetKey(2).time, 1.0f);
    // No source key lies at 0.5, so the new first key must hold what the source curve evaluates to
    // there.
    EXPECT_NEAR(alpha.curve.GetKey(0).value, original.Evaluate(0.5f), 1e-6f);
    EXPECT_NEAR(alpha.curve.GetKey(1).value, 3.0f, 1e-6f);
    EXPECT_NEAR(alpha.curve.GetKey(2).value, original.Evaluate(1.5f), 1e-6f);
    // The identification and the settings travel; the ends clamp.
    EXPECT_EQ(alpha.path, "Body");
    EXPECT_EQ(alpha.attribute, "m_Alpha");
    EXPECT_EQ(alpha.classID, AnimationClip::GetClassTypeRecord());
    EXPECT_EQ(alpha.script, 77);
    // With one sample range cut out of the curve, both wrap modes are expected to be Clamp,
    // whatever follows the range in the source.
    EXPECT_EQ(alpha.curve.m_PreInfinity, int32_t(CurveWrapMode::Clamp));
    EXPECT_EQ(alpha.curve.m_PostInfinity, int32_t(CurveWrapMode::Clamp));
    ASSERT_EQ(ordered->GetEulerCurves().size(), 1u);
    EXPECT_EQ(ordered->GetEulerCurves()[0].curve.m_RotationOrder, 2);
    EXPECT_EQ(ordered->GetPositionCurves()[0].path, "Body/Arm");
}

TEST_F(ClipCurveRangeCopyTest, ObjectReferenceCurvesNeverTakePart)
{
    AnimationClip* source = MakeSource();
    AnimationClip* copy = MakeClip("Copy");
    // The range covers the sprite key at 0, so its absence from the copy is not a matter of the
    // range. The rotation curve shows that the copy did take place.
    CopyClipCurvesInRange(*source, *copy, true, 0.0f, 2.0f);
    EXPECT_TRUE(copy->GetPPtrCurves().empty());
    EXPECT_EQ(copy->GetRotationCurves().size(), 1u);
}

TEST_F(ClipCurveRangeCopyTest, RangesWithoutKeysAddNothing)
{
    AnimationClip* source = MakeSource();
    // Each row gives a range and the number of float curves expected from it, out of the two in
    // the source. For -1 to 0, clamping to the first curve's keys leaves the single point 0, which
    // has no length.
    const struct
    {
        float start;
        float end;
        size_t floats;
    } cases[] = {
        {1.0f, 1.0f, 0},     // no length
        {1.0f, 1.0005f, 0},  // within the key tolerance
        {5.0f, 6.0f, 0},     // past both curves: clamped to a point
        {2.5f, 3.5f, 1},     // only the late curve
        {-1.0f, 0.0f, 0},    // before the first key
    };
    for (const auto& row : cases)
    {
        // A new target for each row keeps one row's curves out of the next row's count.
        AnimationClip* copy = MakeClip("Copy");
        CopyClipCurvesInRange(*source, *copy, true, row.start, row.end);
        EXPECT_EQ(copy->GetFloatCurves().size(), row.floats) << row.start << " " << row.end;
        // Curves that do come through must have a usable time span. Going by the table, this body
        // runs for the 2.5 to 3.5 row.
        for (const FloatCurve& curve : copy->GetFloatCurves())
            EXPECT_TRUE(curve.curve.HasFiniteRange());
    }
}

TEST_F(ClipCurveRangeCopyTest, TheLoopFrameRepeatsTheFirstKeyOneSampleAfterTheRange)
{
    AnimationClip* source = MakeSource();
    AnimationClip* copy = MakeClip("Copy");
    CopyClipCurvesInRange(*source, *copy, true, 0.5f, 1.5f);
    // After the shift the range runs from 0 to 1, and one sample at the source's 30 per second is
    // added: about 1.0333.
    const float loopAt = 1.0f + 1.0f / 30.0f;

    const AnimationCurveFloat& alpha = copy->GetFloatCurves()[0].curve;
    const int last = alpha.GetKeyCount() - 1;
    EXPECT_FLOAT_EQ(alpha.GetKey(last).time, loopAt);
    // Exact equality is meant: the loop key repeats the first key's value and is not evaluated
    // from the source at the later time.
    EXPECT_EQ(alpha.GetKey(last).value, alpha.GetKey(0).value);

    const AnimationCurveVector3& position = copy->GetPositionCurves()[0].curve;
    EXPECT_FLOAT_EQ(position.GetKey(position.GetKeyCount() - 1).time, loopAt);
    EXPECT_EQ(position.GetKey(position.GetKeyCount() - 1).value, position.GetKey(0).value);

    // The rotation's loop key equals the first up to sign, on the hemisphere of the key before it.
    const AnimationCurveQuaternion& rotation = copy->GetRotationCurves()[0].curve;
    const int n = rotation.GetKeyCount();
    // The source has no rotation key strictly between 0.5 and 1.5, so the copy holds the two
    // evaluated ends plus the loop key. The indices below rely on this: n - 2 is the range's end
    // and n - 1 the loop key.
    ASSERT_EQ(n, 3);
    EXPECT_FLOAT_EQ(rotation.GetKey(n - 1).time, loopAt);
    const Quaternionf first = rotation.GetKey(0).value;
    const Quaternionf loop = rotation.GetKey(n - 1).value;
    // For loop = first or loop = -first the dot product is plus or minus the squared length of
    // first. Comparing with that length avoids assuming that the evaluated rotation is normalized.
    EXPECT_NEAR(std::fabs(Dot(first, loop)), SqrMagnitude(first), 1e-6f);
    // A dot product of zero or more means the last step takes the short way round. With the
    // opposite sign, interpolation by components would swing through the long way.
    EXPECT_GE(Dot(rotation.GetKey(n - 2).value, loop), 0.0f);
}
} // namespace
