/*
 * Checks how the curves of several clips are merged into one set of bindings, and how each clip's
 * curves map onto that set. ClipWith makes a clip from bindings, a count of varying curves and a
 * list of constants; Build hands a list of clips to the builder and keeps the result for TearDown.
 * The tests then read the sorted bindings, the value layout and the per-clip maps, in which -1
 * says that the clip has no curve for a value. The sets take their memory from m_Blobs, so a count
 * of live blocks at the end shows whether they were freed whole.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Binding/AnimationSetBindingsBuilder.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/Clips/ClipClassIDs.h"
#include "Runtime/Animation/Clips/Tests/AnimationClipTestSupport.h"
#include "Runtime/Animation/Values/GraphPlugNames.h"
#include "Runtime/Animation/Values/ValueArray.h"

namespace
{
// The spine's hash is numerically below the hips', so an ascending sort by path alone would put
// the spine first. The test of shared constants expects it last and so sees the other sort key at
// work.
constexpr uint32_t kHips = 0xDED10611u;
constexpr uint32_t kSpine = 0x8C21C2CEu;

// The attribute is the transform kind: the tests pass 1 for a position, 2 for a quaternion, 3 for
// a scale and 4 for Euler angles. These take 3, 4, 3 and 3 curves, and the curve counts given to
// ClipWith have to add up accordingly.
GenericBinding TransformBinding(uint32_t path, uint32_t attribute, uint8_t customType = 0)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.typeID = kClipTransformClassID;
    binding.customType = customType;
    return binding;
}

GenericBinding FloatBinding(uint32_t path, uint32_t attribute, int32_t typeID, uint8_t customType = 0)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.typeID = typeID;
    binding.customType = customType;
    return binding;
}

class AnimationSetBindingsTest : public AnimationClipTest
{
protected:
    // The sets go before the base fixture is torn down, because their maps point at muscle clips
    // that belong to the clips.
    void TearDown() override
    {
        for (AnimationSetBindings* set : m_Sets)
            DestroyAnimationSetBindings(set, m_Blobs);
        EXPECT_EQ(m_Blobs.GetLiveBlocks(), 0u) << "every block of a set is freed";
        AnimationClipTest::TearDown();
    }

    // A clip whose curves are `varying` dense curves followed by the constant curves `constants`,
    // bound by `bindings` in curve order.
    AnimationClip* ClipWith(const std::vector<GenericBinding>& bindings, uint32_t varying, const std::vector<float>& constants)
    {
        // Curves are numbered with the dense ones first, so bindings to varying curves must be
        // listed before bindings to constants. With varying 3 and three constants, curves 0 to 2
        // are dense and 3 to 5 constant.
        AnimationClip* clip = MakeClip();
        StoredMuscleClip stored;
        Clip* curves = new (stored.blobs.Allocate(sizeof(Clip), 8)) Clip();
        stored.muscle->m_Clip = curves;
        if (varying != 0)
        {
            // With a single frame the sample array holds one sample per curve, so its length
            // equals the curve count.
            curves->m_DenseClip.m_FrameCount = 1;
            curves->m_DenseClip.m_CurveCount = varying;
            curves->m_DenseClip.m_SampleRate = 30.0f;
            AllocateBlobArray(curves->m_DenseClip.m_SampleArray, varying, stored.blobs);
        }
        if (!constants.empty())
        {
            AllocateBlobArray(curves->m_ConstantClip.data, uint32_t(constants.size()), stored.blobs);
            for (size_t i = 0; i < constants.size(); ++i)
                curves->m_ConstantClip.data[i] = constants[i];
        }
        // One delta entry per curve, dense and constant together.
        AllocateBlobArray(stored.muscle->m_ValueArrayDelta, varying + uint32_t(constants.size()), stored.blobs);
        for (const GenericBinding& binding : bindings)
            stored.bindings.genericBindings.push_back(binding);
        // The clip is filled by writing the description out and reading it back, so it gets its
        // data the way a loaded clip does and does not depend on the local `stored`.
        StoredObject object = StoreObject(stored);
        ReadTypeChecked(object.tree, object.bytes, *clip, 0, nullptr, "AnimationClip");
        EXPECT_NE(clip->GetMuscleClip(), nullptr);
        return clip;
    }

    const AnimationSetBindings& Build(const std::vector<AnimationClip*>& clips)
    {
        // An empty list is passed on as a count of 0. The returned reference stays valid until
        // TearDown, even when later calls grow m_Sets, since the vector holds pointers.
        AnimationSetBindings* set = BuildAnimationSetBindings(clips.data(), clips.size(), m_Blobs);
        EXPECT_NE(set, nullptr);
        m_Sets.push_back(set);
        return *set;
    }

    CountingBlobAllocator m_Blobs;
    std::vector<AnimationSetBindings*> m_Sets;
};
} // namespace

TEST_F(AnimationSetBindingsTest, AQuaternionAndAnEulerCurveOfOneTransformAreOneRotation)
{
    // The first clip has one quaternion on curves 0 to 3. The second has a scale on curves 0 to 2
    // and Euler angles on 3 to 5.
    AnimationClip* quaternion = ClipWith({TransformBinding(kHips, 2)}, 4, {});
    AnimationClip* euler = ClipWith({TransformBinding(kHips, 3), TransformBinding(kHips, 4, 14)}, 6, {});
    const AnimationSetBindings& set = Build({quaternion, euler});
    ASSERT_EQ(set.transformBindingCount, 2u);
    // By kind: positions, rotations, scales.
    EXPECT_EQ(set.transformBindings[0].kind, 2u);
    EXPECT_EQ(set.transformBindings[1].kind, 3u);
    ASSERT_NE(set.curveMaps, nullptr);
    // Each kind has its own numbering in the maps, so index 0 is the rotation in the quaternion
    // and Euler arrays and the scale in the scale array.
    const ClipValueBindings& first = set.curveMaps->m_Clips[0].m_Bindings;
    const ClipValueBindings& second = set.curveMaps->m_Clips[1].m_Bindings;
    EXPECT_EQ(first.m_QuaternionBindings[0], 0);
    EXPECT_EQ(first.m_EulerBindings[0], -1);
    EXPECT_EQ(first.m_ScaleBindings[0], -1);
    EXPECT_EQ(second.m_QuaternionBindings[0], -1);
    EXPECT_EQ(second.m_EulerBindings[0], 3) << "after the scale's three curves";
    // The Euler binding's custom type 14 arrives in the map as rotation order 4.
    EXPECT_EQ(second.m_RotationOrders[0], 4);
    EXPECT_EQ(second.m_ScaleBindings[0], 0);
    // The shared rotation takes a single value of quaternion type, although one of the clips
    // stores it as Euler angles.
    ASSERT_EQ(set.valueCount, 2u);
    EXPECT_EQ(set.valueConstant->m_ValueArray[0].m_Type, uint32_t(kValueTypeQuaternion));
    EXPECT_EQ(set.valueConstant->m_ValueArray[1].m_Type, uint32_t(kValueTypeScale));
    EXPECT_EQ(set.valueConstant->m_ValueArray[1].m_ID, kHips);
}

TEST_F(AnimationSetBindingsTest, SharedConstantTransformsSortLastWithTheirValues)
{
    // The spine's position is constant (1, 2, 3) in both clips, within 1e-6; the hips vary.
    AnimationClip* a = ClipWith({TransformBinding(kHips, 1), TransformBinding(kSpine, 1)}, 3, {1.0f, 2.0f, 3.0f});
    AnimationClip* b = ClipWith({TransformBinding(kSpine, 1)}, 0, {1.0f, 2.0000005f, 3.0f});
    const AnimationSetBindings& shared = Build({a, b});
    ASSERT_EQ(shared.transformBindingCount, 2u);
    EXPECT_EQ(shared.transformBindings[0].pathHash, kHips);
    EXPECT_EQ(shared.transformBindings[1].pathHash, kSpine);
    // Bindings from this index on are constant and equal in the clips, and transformDefaults holds
    // floats for those alone: three for the spine's position.
    EXPECT_EQ(shared.firstCheckedTransformBinding, 1u);
    ASSERT_EQ(shared.transformDefaultCount, 3u);
    EXPECT_EQ(shared.transformDefaults[0], 1.0f);
    EXPECT_EQ(shared.transformDefaults[2], 3.0f);
    EXPECT_EQ(shared.curveMaps->m_Clips[0].m_CurveCount, 3) << "the curves end after the last varying binding";
    EXPECT_EQ(shared.curveMaps->m_Clips[1].m_CurveCount, 0);
    // A constant binding keeps its place in the map even though the curve count no longer reaches
    // it.
    EXPECT_EQ(shared.curveMaps->m_Clips[1].m_Bindings.m_PositionBindings[1], 0);

    // One clip animating it, or holding another constant, makes it varying.
    struct Case
    {
        const char* what;
        AnimationClip* other;
    };
    const Case cases[] = {{"animated", ClipWith({TransformBinding(kSpine, 1)}, 3, {})},
        {"another constant", ClipWith({TransformBinding(kSpine, 1)}, 0, {1.0f, 2.0f, 3.01f})}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const AnimationSetBindings& varying = Build({a, c.other});
        // An index equal to the binding count means that no binding is a shared constant. The
        // spine's curves 3 to 5 then count as well, which raises clip a's curve count from 3 to 6.
        EXPECT_EQ(varying.firstCheckedTransformBinding, 2u);
        EXPECT_EQ(varying.transformDefaultCount, 0u);
        EXPECT_EQ(varying.curveMaps->m_Clips[0].m_CurveCount, 6);
    }
}

TEST_F(AnimationSetBindingsTest, IdentityIgnoresTheCustomKindAndOrdersFloatsByClassThenPath)
{
    const uint32_t kGravity = GetGraphPlugId(kGraphPlugGravityWeight);
    // Both clips bind attribute 77 of class 108 on the spine, with custom types 0 and 25, and this
    // must give one value. Clip b's animator attribute 5 must give none.
    AnimationClip* a = ClipWith({FloatBinding(kSpine, 77, 108, 0), FloatBinding(0, kGravity, kClipAnimatorClassID, 0),
                                   FloatBinding(kHips, 77, 23, 0)},
        3, {});
    AnimationClip* b = ClipWith({FloatBinding(kSpine, 77, 108, 25), FloatBinding(0, 5, kClipAnimatorClassID, 8)}, 2, {});
    const AnimationSetBindings& set = Build({a, b});
    ASSERT_EQ(set.floatBindingCount, 3u) << "the custom kind takes no part; a built-in animator curve has no value";
    EXPECT_EQ(set.floatBindings[0].typeID, 23);
    EXPECT_EQ(set.floatBindings[1].typeID, kClipAnimatorClassID);
    EXPECT_EQ(set.floatBindings[2].typeID, 108);
    EXPECT_EQ(set.curveMaps->m_FirstIndex, 1) << "the gravity weight's float index";
    EXPECT_EQ(set.curveMaps->m_SecondIndex, 4);
    // The shared float sorts to slot 2 of the set but is curve 0 of clip b. That clip's curve
    // count is still 2, although its other curve has no value in the set.
    EXPECT_EQ(set.curveMaps->m_Clips[1].m_Bindings.m_FloatBindings[2], 0);
    EXPECT_EQ(set.curveMaps->m_Clips[1].m_CurveCount, 2);
}

TEST_F(AnimationSetBindingsTest, AClipListedTwiceGetsTwoEqualMapsAndMissingClipsEmptyOnes)
{
    AnimationClip* a = ClipWith({TransformBinding(kHips, 1), FloatBinding(kHips, 9, 23)}, 4, {});
    // A null clip keeps its place in the list, so a map's index stays the clip's index in the
    // caller's list.
    const AnimationSetBindings& set = Build({a, nullptr, a});
    ASSERT_EQ(set.curveMaps->m_ClipCount, 3u);
    const ClipValueBindings& first = set.curveMaps->m_Clips[0].m_Bindings;
    const ClipValueBindings& third = set.curveMaps->m_Clips[2].m_Bindings;
    EXPECT_EQ(first.m_PositionBindings[0], third.m_PositionBindings[0]);
    // The position takes curves 0 to 2, which leaves curve 3 for the float.
    EXPECT_EQ(first.m_FloatBindings[0], 3);
    EXPECT_EQ(third.m_FloatBindings[0], 3);
    // The map of a missing clip has a null array rather than one filled with -1, so check for that
    // before indexing it.
    EXPECT_EQ(set.curveMaps->m_Clips[1].m_Bindings.m_PositionBindings, nullptr);
    EXPECT_EQ(set.curveMaps->m_Clips[1].m_Clip, nullptr);
    EXPECT_EQ(set.curveMaps->m_Clips[1].m_CurveCount, 0);

    // An ID of 0 and an ID that resolves to no clip are both treated like a null clip.
    const int32_t ids[] = {a->GetInstanceID(), 0, 987654};
    AnimationSetBindings* byReference = BuildAnimationSetBindingsFromReferences(ids, 3, m_Blobs);
    ASSERT_NE(byReference, nullptr);
    // This set does not come from Build, so it has to be added by hand for TearDown to free it.
    m_Sets.push_back(byReference);
    EXPECT_EQ(byReference->curveMaps->m_Clips[0].m_Clip, a->GetMuscleClip());
    EXPECT_EQ(byReference->curveMaps->m_Clips[2].m_Clip, nullptr);
}

TEST_F(AnimationSetBindingsTest, AnEmptyListHasNoValues)
{
    const AnimationSetBindings& set = Build({});
    EXPECT_EQ(set.floatBindingCount, 0u);
    EXPECT_EQ(set.transformBindingCount, 0u);
    EXPECT_EQ(set.valueCount, 0u);
    // With no clips there is still a map header, with a count of 0, so callers can read the count
    // without a null check.
    ASSERT_NE(set.curveMaps, nullptr);
    EXPECT_EQ(set.curveMaps->m_ClipCount, 0u);
    EXPECT_EQ(set.curveMaps->m_FirstIndex, -1);
    EXPECT_FALSE(set.curveMaps->m_Flag);
}
