// The Animator's binding set over one fixture hierarchy (Root/Hips/Spine, a test component on Hips
// and on Spine): transform curves found by path hash and written from their sections with the
// root left to its own write, float curves through the registry with one notification per run of
// changes on one object, trimming against the clips' defaults, humanoid bones left unbound, the
// exposed form's scale flags, targets destroyed while bound, and the set's one block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Binding/Tests/AnimatedFieldsTestComponent.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/Hierarchy/BoundTransformSet.h"
#include "Runtime/Animation/Hierarchy/Tests/SkeletonFixture.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"

namespace
{
// Holds the scene, the source bindings and the value arrays for the tests. The binding sets are
// not tracked here: each test must destroy the ones it creates.
class AnimatorBindingSetTest : public AnimationHierarchyTest
{
protected:
    void SetUp() override
    {
        AnimationHierarchyTest::SetUp();
        InitializeAnimationModule();
        // The numbers are parent indices, and m_Tree keeps the same order: 0 is Root, 1 is Hips, 2
        // is Spine.
        m_Tree = MakeTree({{"Root", -1}, {"Hips", 0}, {"Spine", 1}});
        // The hips' height of 1 and the spine's scale of 2 differ from the identity pose, so a
        // default that was read from the scene can be told from one that was merely initialised.
        m_Tree[1]->SetLocalPosition(Vector3f(0, 1, 0));
        m_Tree[2]->SetLocalScale(Vector3f(2, 2, 2));
        m_Hips = &AddFields(*m_Tree[1]);
        m_Spine = &AddFields(*m_Tree[2]);
    }
    void TearDown() override
    {
        // The hook is reached through the class and not through a component, so it would stay set
        // for later tests if it were not cleared.
        AnimatedFieldsTestComponent::Hook() = nullptr;
        for (ValueArray* values : m_Values)
            BlobFree(values, m_Allocator);
        for (ValueArrayConstant* constant : m_Constants)
            DestroyValueArrayConstant(constant, m_Allocator);
        // The components are destroyed while the animation module is still up; the module and the
        // type tree cache are cleaned up after them, and the base fixture last.
        DestroyObjectsMadeForTest(m_Objects);
        m_Objects.clear();
        CleanupAnimationModule();
        GetTypeTreeCache().Clear();
        AnimationHierarchyTest::TearDown();
    }

    AnimatedFieldsTestComponent& AddFields(Transform& transform)
    {
        auto* component = static_cast<AnimatedFieldsTestComponent*>(CreateObjectOfType(AnimatedFieldsTestComponent::GetClassTypeRecord()));
        // Listing the component here hands its destruction to TearDown. A test that destroys one
        // itself must take it off the list.
        m_Objects.push_back(component);
        component->Reset();
        transform.GetGameObjectPtr()->AppendComponent(*component);
        return *component;
    }

    GenericBinding Field(const char* path, const char* attribute)
    {
        GenericBinding binding;
        // The binding is made from the path text and the class, with no object involved. A path
        // such as "Nowhere" therefore gives a binding too, and it fails to find a target only when
        // a set is created over the hierarchy.
        GetAnimationBindingRegistry()->CreateGenericBinding(path, *AnimatedFieldsTestComponent::GetClassTypeRecord(), 0, attribute, false, binding);
        return binding;
    }

    /// The set's layout: its floats first, then one value per transform binding.
    AnimationSetBindings MakeSet(const std::vector<GenericBinding>& floats, const std::vector<AnimationSetTransformBinding>& transforms)
    {
        // The returned struct points into these members, so the next call to MakeSet invalidates
        // what an earlier one returned. Finish with one source before making another.
        m_Floats = floats;
        m_Transforms = transforms;
        // Euler bindings get a quaternion value like other rotations. One float followed by scale,
        // position and Euler bindings gives the types float, scale, position, quaternion.
        std::vector<uint32_t> types(floats.size(), kValueTypeFloat);
        for (const AnimationSetTransformBinding& binding : transforms)
            types.push_back(binding.kind == kBindTransformPosition ? kValueTypePosition
                            : binding.kind == kBindTransformScale  ? kValueTypeScale
                                                                   : kValueTypeQuaternion);
        // Layouts are collected rather than replaced, so each one lives until TearDown even when a
        // test makes several sources.
        m_Constants.push_back(CreateValueArrayConstantFromTypes(types.data(), static_cast<uint32_t>(types.size()), m_Allocator));
        AnimationSetBindings set;
        set.floatBindingCount = static_cast<uint32_t>(m_Floats.size());
        set.floatBindings = m_Floats.data();
        set.transformBindingCount = static_cast<uint32_t>(m_Transforms.size());
        set.transformBindings = m_Transforms.data();
        set.valueConstant = m_Constants.back();
        set.valueCount = static_cast<uint32_t>(types.size());
        return set;
    }

    ValueArray& ValuesFor(const AnimatorBindingSet& set)
    {
        // The array follows the layout held by the binding set itself, not the source's, because
        // trimming can leave the set with fewer values. TearDown frees it unless the test does so
        // and takes it off the list.
        m_Values.push_back(CreateValueArray(*set.valueSet->constant, m_Allocator));
        return *m_Values.back();
    }

    std::vector<Transform*> m_Tree;
    AnimatedFieldsTestComponent* m_Hips = nullptr;
    AnimatedFieldsTestComponent* m_Spine = nullptr;
    std::vector<GenericBinding> m_Floats;
    std::vector<AnimationSetTransformBinding> m_Transforms;
    std::vector<ValueArrayConstant*> m_Constants;
    std::vector<ValueArray*> m_Values;
    CountingBlobAllocator m_Allocator;
};

int CountMode16(const AnimatedFieldsTestComponent& component)
{
    int count = 0;
    // Components log each mode they are told of; the others are skipped so that the count covers
    // animation writes alone.
    for (int32_t mode : component.appliedModes)
        count += mode == kAnimationWroteFieldsMode ? 1 : 0;
    return count;
}
} // namespace

TEST_F(AnimatorBindingSetTest, TransformCurvesTakeTheirSectionsValuesAndTheRootIsLeftToItsOwnWrite)
{
    // A value's index counts within its own section. Here the positions are Hips 0 and Nowhere 1,
    // the rotations are the root 0 and Spine's Euler curve 1, and Spine's scale is scale 0. A path
    // hash of 0 is the root.
    const AnimationSetBindings source = MakeSet({}, {{ReferenceCrc("Hips"), kBindTransformPosition}, {0, kBindTransformRotation},
                                                        {ReferenceCrc("Nowhere"), kBindTransformPosition},
                                                        {ReferenceCrc("Hips/Spine"), kBindTransformScale},
                                                        {ReferenceCrc("Hips/Spine"), kBindTransformEuler}});
    AnimatorBindingSet* set = AnimatorBindingSet::Create(source, *m_Tree[0], nullptr, false, m_Allocator);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->transformCurveCount, 5u);
    EXPECT_EQ(set->transformCurves[0].targetObject, m_Tree[1]);
    EXPECT_EQ(set->transformCurves[1].targetObject, m_Tree[0]);
    EXPECT_EQ(set->transformCurves[2].targetObject, nullptr) << "a path naming nothing leaves its curve without target";
    EXPECT_EQ(set->changeMask, 11u) << "a bound scale curve";
    EXPECT_EQ(set->rootPositionIndex, -1);
    // This is an index into the rotation section, not into the curves: the root's rotation is
    // curve 1 but rotation 0.
    EXPECT_EQ(set->rootRotationIndex, 0);
    EXPECT_EQ(set->rootScaleIndex, -1);
    EXPECT_TRUE(set->BindsRoot(false));
    EXPECT_FALSE(set->BindsRoot(true));

    // The defaults are the scene's values, section by section.
    const ValueArray& defaults = *set->valueSet->defaultValues;
    EXPECT_FLOAT_EQ(defaults.m_Positions[0].y, 1.0f);
    EXPECT_FLOAT_EQ(defaults.m_Scales[0].x, 2.0f);

    ValueArray& values = ValuesFor(*set);
    values.m_Positions[0] = BlobFloat4{1, 2, 3, 0};
    // The value of the curve without target is set to 9s so that it would show up on a transform
    // if the write lost its place in the section.
    values.m_Positions[1] = BlobFloat4{9, 9, 9, 0};
    // Both rotations have unit length (0.36 + 0.64 = 1), so normalising them would not change the
    // components compared below.
    values.m_Quaternions[0] = BlobFloat4{0, 0.6f, 0, 0.8f};
    values.m_Quaternions[1] = BlobFloat4{0.6f, 0, 0, 0.8f};
    values.m_Scales[0] = BlobFloat4{3, 4, 5, 0};
    set->WriteTransforms(values, *m_Tree[0], 0);
    EXPECT_EQ(m_Tree[1]->GetLocalPosition(), Vector3f(1, 2, 3)) << "the unbound curve between consumed its own value";
    EXPECT_EQ(m_Tree[2]->GetLocalScale(), Vector3f(3, 4, 5));
    // The Euler curve's value is read as a quaternion here, with no conversion from degrees.
    EXPECT_FLOAT_EQ(m_Tree[2]->GetLocalRotation().x, 0.6f);
    EXPECT_FLOAT_EQ(m_Tree[0]->GetLocalRotation().w, 1.0f) << "the root waits for WriteRoot";
    // The root's rotation is applied by this separate call, which takes it from rotation 0 of the
    // same values.
    set->WriteRoot(values, *m_Tree[0], false, false);
    EXPECT_FLOAT_EQ(m_Tree[0]->GetLocalRotation().y, 0.6f);
    AnimatorBindingSet::Destroy(set, m_Allocator);

    // Without a scale curve the mask is 3; with nothing bound it is 0.
    const AnimationSetBindings positions = MakeSet({}, {{ReferenceCrc("Hips"), kBindTransformPosition}});
    set = AnimatorBindingSet::Create(positions, *m_Tree[0], nullptr, false, m_Allocator);
    EXPECT_EQ(set->changeMask, 3u);
    AnimatorBindingSet::Destroy(set, m_Allocator);
    // The only binding is a scale, yet the mask is 0: it follows the curves that found a target,
    // not the kinds listed. Comparing 11 with 3 above shows that a bound scale adds 8.
    const AnimationSetBindings nothing = MakeSet({}, {{ReferenceCrc("Nowhere"), kBindTransformScale}});
    set = AnimatorBindingSet::Create(nothing, *m_Tree[0], nullptr, false, m_Allocator);
    EXPECT_EQ(set->changeMask, 0u);
    AnimatorBindingSet::Destroy(set, m_Allocator);
}

TEST_F(AnimatorBindingSetTest, EachRunOfChangedFloatsOnOneObjectTellsItOnce)
{
    // Objects A, A, B, A, then a curve whose path names nothing.
    const AnimationSetBindings source = MakeSet(
        {Field("Hips", "m_Speed"), Field("Hips", "m_Visible"), Field("Hips/Spine", "m_Speed"), Field("Hips", "m_Offset.y"),
            Field("Nowhere", "m_Speed")},
        {});
    // Set before Create, because the set reads its defaults from the scene at that moment.
    m_Hips->m_Speed = 0.25f;
    AnimatorBindingSet* set = AnimatorBindingSet::Create(source, *m_Tree[0], nullptr, false, m_Allocator);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->floatCurves[0].targetAddress, &m_Hips->m_Speed);
    EXPECT_EQ(set->floatCurves[2].targetObject, m_Spine);
    EXPECT_EQ(set->floatCurves[4].kind, kBindUnbound);
    EXPECT_FLOAT_EQ(set->valueSet->defaultValues->m_Floats[0], 0.25f) << "defaults read from the scene";

    ValueArray& values = ValuesFor(*set);
    // The speeds and the offset all differ from what the components hold, so every run contains at
    // least one real change. The 7 belongs to the curve without target and must reach nobody.
    const float written[] = {1.5f, 1.0f, 2.5f, 3.5f, 7.0f};
    for (uint32_t i = 0; i < 5; ++i)
        values.m_Floats[i] = written[i];
    // Clearing the logs leaves only what WriteFloats causes to be counted.
    m_Hips->appliedModes.clear();
    m_Spine->appliedModes.clear();
    set->WriteFloats(values);
    EXPECT_FLOAT_EQ(m_Hips->m_Speed, 1.5f);
    EXPECT_TRUE(m_Hips->m_Visible);
    EXPECT_FLOAT_EQ(m_Spine->m_Speed, 2.5f);
    EXPECT_FLOAT_EQ(m_Hips->m_Offset.y, 3.5f);
    // The runs are curves 0 and 1 on Hips, curve 2 on Spine and curve 3 on Hips again. Hips is
    // told twice because Spine comes between, so the order of the bindings decides the number of
    // notifications.
    EXPECT_EQ(CountMode16(*m_Hips) + CountMode16(*m_Spine), 3) << "A, A, B, A: three notifications";
    EXPECT_EQ(CountMode16(*m_Spine), 1);

    // The same values again change nothing and tell nobody.
    m_Hips->appliedModes.clear();
    m_Spine->appliedModes.clear();
    // Each value is compared with what the field already holds, and an object with no change in
    // its run is not notified.
    set->WriteFloats(values);
    EXPECT_EQ(CountMode16(*m_Hips) + CountMode16(*m_Spine), 0);
    AnimatorBindingSet::Destroy(set, m_Allocator);
}

TEST_F(AnimatorBindingSetTest, TrimmingDropsTheTrailingBindingsThatMatchTheScene)
{
    // Binding 0 is never checked; 1 and 2 are: 2's Euler default is the scene's rotation in degrees.
    m_Tree[2]->SetLocalEulerAngles(Vector3f(0, 90, 0), kOrderZXY);
    // Trimming works from the end and stops at the first mismatch. In the third row the Euler
    // default 91 differs from 90, so all three bindings stay although the hips match. In the
    // fourth the Euler binding goes, then 1.1 against 1 stops it at two. The second row is off by
    // less than 0.00001 and still counts as equal.
    const struct
    {
        float hipsY;
        float eulerY;
        uint32_t kept;
        bool allTrimmed;
    } cases[] = {
        {1.0f, 90.0f, 1, true},
        {1.000005f, 90.000005f, 1, true},
        {1.0f, 91.0f, 3, false},
        {1.1f, 90.0f, 2, false},
    };
    for (const auto& row : cases)
    {
        AnimationSetBindings source = MakeSet({Field("Hips", "m_Speed")}, {{ReferenceCrc("Hips/Spine"), kBindTransformScale},
                                                                              {ReferenceCrc("Hips"), kBindTransformPosition},
                                                                              {ReferenceCrc("Hips/Spine"), kBindTransformEuler}});
        // Defaults are packed from the first checked binding on: entries 0 to 2 are the hips'
        // position, 3 to 5 the spine's Euler angles. The unchecked scale has none, so the array
        // does not start at binding 0.
        const float defaults[] = {0, row.hipsY, 0, 0, row.eulerY, 0};
        source.firstCheckedTransformBinding = 1;
        source.transformDefaults = defaults;
        AnimatorBindingSet* set = AnimatorBindingSet::Create(source, *m_Tree[0], nullptr, true, m_Allocator);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->transformCurveCount, row.kept) << row.hipsY << " " << row.eulerY;
        // The flag says that all checked bindings were dropped, not that the set is empty: binding
        // 0 is still there.
        EXPECT_EQ(set->allTrimmed, row.allTrimmed) << row.hipsY << " " << row.eulerY;
        // The added 1 is the float, which comes first in the layout. Dropping entries from the end
        // therefore leaves the indices of the kept values unchanged.
        EXPECT_EQ(set->valueSet->constant->m_ValueArray.size(), 1 + row.kept) << "the layout keeps its first n entries";
        AnimatorBindingSet::Destroy(set, m_Allocator);
    }
}

TEST_F(AnimatorBindingSetTest, HumanoidBonesAreLeftToTheHumanPose)
{
    AvatarConstant* avatar = MakeAvatar({{"", -1}, {"Hips", 0}, {"Hips/Spine", 1}}, {1});
    // The humanoid description marks Hips (node 1) as one of its bones.
    avatar->m_Human.Set(reinterpret_cast<Human*>(m_Blobs.Allocate(16, 16)));
    AllocateBlobArray(avatar->m_HumanSkeletonReverseIndexArray, 3, m_Blobs);
    // The table has one entry per skeleton node, and -1 means that the node is not a human bone.
    // Hips has 0, which is a valid bone index, so a test for nonzero would miss it.
    avatar->m_HumanSkeletonReverseIndexArray[0] = -1;
    avatar->m_HumanSkeletonReverseIndexArray[1] = 0;
    avatar->m_HumanSkeletonReverseIndexArray[2] = -1;
    const AnimationSetBindings source =
        MakeSet({}, {{ReferenceCrc("Hips"), kBindTransformPosition}, {ReferenceCrc("Hips/Spine"), kBindTransformPosition}});
    AnimatorBindingSet* set = AnimatorBindingSet::Create(source, *m_Tree[0], avatar, false, m_Allocator);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->transformCurves[0].targetObject, nullptr);
    EXPECT_EQ(set->transformCurves[1].targetObject, m_Tree[2]);
    // The skeleton's index table: Spine's position is the set's second.
    ASSERT_EQ(set->valueSet->skeletonNodeCount, 3u);
    // Spine keeps position 1 and does not move up to 0: the Hips curve has lost its target but
    // still owns the first position value.
    EXPECT_EQ(set->valueSet->skeletonIndices[2].position, 1);
    EXPECT_EQ(set->valueSet->skeletonIndices[1].position, -1);
    AnimatorBindingSet::Destroy(set, m_Allocator);
}

TEST_F(AnimatorBindingSetTest, TheExposedFormFlagsScaledNodesAndTheirChildren)
{
    AvatarConstant* avatar = MakeAvatar({{"", -1}, {"Hips", 0}, {"Hips/Spine", 1}, {"Arm", 0}}, {});
    // The first number is the skeleton node by which a binding finds the entry, the second the
    // node whose scale the flag is about: Spine (2), Arm (3) and the root (0).
    ExposedTransform exposed[] = {{m_Tree[1], 1, 2}, {m_Tree[2], 2, 3}, {m_Tree[0], 0, 0}};
    BoundTransformSet transforms{};
    transforms.m_ExposedCount = 3;
    transforms.m_Exposed = exposed;
    const AnimationSetBindings source = MakeSet({Field("Hips", "m_Speed")}, {{ReferenceCrc("Hips"), kBindTransformScale}});
    AnimatorBindingSet* set = AnimatorBindingSet::CreateExposed(source, *m_Tree[0], *avatar, transforms, false, m_Allocator);
    ASSERT_NE(set, nullptr);
    // In this form there are no transform curves. The scale's value is reached through the
    // skeleton index table, where Hips, node 1, has scale index 0.
    EXPECT_EQ(set->transformCurveCount, 0u);
    ASSERT_EQ(set->exposedCount, 3u);
    // The bound scale is on Hips, node 1. Spine has Hips as its parent and is flagged; Arm hangs
    // directly under the root and is not.
    EXPECT_EQ(set->exposedScaleFlags[0], 1) << "Spine is under the scaled Hips";
    EXPECT_EQ(set->exposedScaleFlags[1], 0) << "Arm is not";
    EXPECT_EQ(set->exposedScaleFlags[2], 0) << "the root is not";
    EXPECT_EQ(set->valueSet->skeletonIndices[1].scale, 0);
    EXPECT_EQ(set->floatCurves[0].targetObject, m_Hips) << "floats bind to the entry of the binding's node";
    AnimatorBindingSet::Destroy(set, m_Allocator);
}

TEST_F(AnimatorBindingSetTest, DestroyedTargetsLeaveUnboundCurvesAndTheSetIsOneBlock)
{
    const AnimationSetBindings source = MakeSet({Field("Hips", "m_Speed"), Field("Hips/Spine", "m_Speed")},
        {{ReferenceCrc("Hips/Spine"), kBindTransformPosition}, {ReferenceCrc("Hips"), kBindTransformPosition}});
    // Counted after MakeSet, whose layout comes from the same allocator and would otherwise be
    // included in the difference.
    const size_t before = m_Allocator.GetLiveBlocks();
    AnimatorBindingSet* set = AnimatorBindingSet::Create(source, *m_Tree[0], nullptr, false, m_Allocator);
    ASSERT_NE(set, nullptr);
    // The header and its three arrays in one block: the value set (record, layout copy with its
    // entries, value array) is apart.
    EXPECT_EQ(m_Allocator.GetLiveBlocks() - before, 5u);
    const char* block = reinterpret_cast<const char*>(set);
    EXPECT_GT(reinterpret_cast<const char*>(set->transformCurves), block);
    // The float curves must start no earlier than the end of the two transform curves; a strict
    // comparison with that end minus one byte allows them to touch.
    EXPECT_GT(reinterpret_cast<const char*>(set->floatCurves), reinterpret_cast<const char*>(set->transformCurves + 2) - 1);

    // The set is not told directly. Its destroy callback on the component has to clear the curve,
    // or the write below would go to freed memory.
    DestroyObject(m_Spine);
    // TearDown destroys what is still listed, so the component has to be taken off to avoid
    // destroying it twice.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), static_cast<Object*>(m_Spine)));
    EXPECT_EQ(set->floatCurves[1].kind, kBindUnbound);
    EXPECT_EQ(set->floatCurves[1].targetObject, nullptr);
    EXPECT_EQ(set->floatCurves[0].targetObject, m_Hips);
    ValueArray& values = ValuesFor(*set);
    values.m_Floats[0] = 4.0f;
    // This value belongs to the cleared curve, which still has its slot, so the write has to skip
    // it while Hips gets its 4.
    values.m_Floats[1] = 5.0f;
    set->WriteFloats(values);
    EXPECT_FLOAT_EQ(m_Hips->m_Speed, 4.0f);

    // The values came from the counted allocator after the first count, so they must go before the
    // counts are compared. Removing the pointer keeps TearDown from freeing them again.
    BlobFree(m_Values.back(), m_Allocator);
    m_Values.pop_back();
    AnimatorBindingSet::Destroy(set, m_Allocator);
    EXPECT_EQ(m_Allocator.GetLiveBlocks(), before);
    // A callback left on Hips would later run against a set whose memory has been released.
    EXPECT_FALSE(m_Tree[1]->HasAnyEventCallback()) << "destroy callbacks removed with the set";
}

TEST_F(AnimatorBindingSetTest, AClipInfoOfAClipThatIsGoneCarriesNoInstanceID)
{
    // Any object with an instance ID serves here, so a test component stands in for the clip. It
    // is not listed in m_Objects because the test destroys it itself.
    Object* clip = CreateObjectOfType(AnimatedFieldsTestComponent::GetClassTypeRecord());
    const int32_t id = clip->GetInstanceID();
    EXPECT_EQ(MakeAnimatorClipInfo(id, 0.5f).instanceID, id);
    DestroyObjectInstance(clip);
    // The ID is looked up each time an info is made. Once the object is gone the result has ID 0,
    // while the weight is passed through unchanged.
    const AnimatorClipInfo gone = MakeAnimatorClipInfo(id, 0.5f);
    EXPECT_EQ(gone.instanceID, 0);
    EXPECT_FLOAT_EQ(gone.weight, 0.5f);
    EXPECT_EQ(MakeAnimatorClipInfo(0, 1.0f).instanceID, 0);
}
