// The layer mixer: one plain layer evaluated straight through, override and additive layers over
// the layers below, the skeleton mask's transforms (floats never masked, no root motion from a
// masked layer above layer 0 without the root-motion node), the layer records following the input
// count, and which changes flag the memory stale.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationPlayables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/Tests/AnimationPlayableFixture.h"
#include "Runtime/Animation/Components/AvatarMask.h"
#include "Runtime/Animation/Skeleton/SkeletonMask.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"

namespace
{
// Gives the expected path hash: CRC-32 over the path's characters without the terminating zero.
// The avatar mask test compares it with the hash stored in the layer's skeleton mask, so both must
// hash the same bytes.
uint32_t LayerMaskTestHash(const char* path)
{
    return Crc32End(Crc32Update(Crc32Begin(), path, std::char_traits<char>::length(path)));
}

class AnimationLayerMixerPlayableTest : public AnimationPlayableTest
{
protected:
    // Hands the two inputs back through the reference parameters and sets only layer 1's weight,
    // after the connection that creates input 1. No evaluation memory is made here: a test first
    // sets masks and flags, then calls Allocate, because a mask change makes the memory stale.
    AnimationLayerMixerPlayable& TwoLayers(FixedPosePlayable*& base, FixedPosePlayable*& top, float topWeight)
    {
        AnimationLayerMixerPlayable& mixer = New<AnimationLayerMixerPlayable>();
        base = &New<FixedPosePlayable>();
        top = &New<FixedPosePlayable>();
        Connect(*base, mixer, 0);
        Connect(*top, mixer, 1);
        mixer.SetInputWeight(1, topWeight);
        return mixer;
    }
    // Frees before allocating so that one test can call it again after a mask change. The first
    // call has nothing to free, so deallocation must accept a mixer without memory. The root
    // indices and flags in m_Settings have to be filled in before this call.
    void Allocate(AnimationLayerMixerPlayable& mixer)
    {
        mixer.DeallocateEvaluationMemory();
        mixer.AllocateEvaluationMemory(m_Settings);
    }
    float PositionX(uint32_t bone) const { return m_Output->values->m_Positions[bone].x; }
};

TEST_F(AnimationLayerMixerPlayableTest, LayersOverrideOrAddToTheLayersBelow)
{
    // The base puts 1 and the top layer 7 in bone 0's x. Overriding moves from 1 towards 7 by the
    // weight, so 0.5 gives 4. Adding puts the weighted 7 on top of 1, so 0.5 gives 4.5. The two
    // modes therefore differ at both weights.
    struct Case
    {
        const char* name;
        bool additive;
        float weight;
        float expected; // bone 0's x
    };
    const Case cases[] = {
        {"override at 1", false, 1.0f, 7.0f},
        {"override at 0.5", false, 0.5f, 1.0f + (7.0f - 1.0f) * 0.5f},
        {"additive at 1", true, 1.0f, 1.0f + 7.0f},
        {"additive at 0.5", true, 0.5f, 1.0f + 0.5f * 7.0f},
        {"weight 0 skips the layer", false, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FixedPosePlayable* base = nullptr;
        FixedPosePlayable* top = nullptr;
        AnimationLayerMixerPlayable& mixer = TwoLayers(base, top, c.weight);
        mixer.SetLayerAdditive(1, c.additive);
        base->positions = {{0, BlobFloat4{1.0f, 0.0f, 0.0f, 0.0f}}};
        top->positions = {{0, BlobFloat4{7.0f, 0.0f, 0.0f, 0.0f}}};
        Allocate(mixer);
        EvaluatePose(mixer);
        EXPECT_NEAR(PositionX(0), c.expected, 1e-6f);
        EXPECT_EQ(m_Output->valueMask->m_Positions[0], 1);
        EXPECT_EQ(m_Output->valueMask->m_Positions[1], 0) << "a value no layer writes stays unmarked";
        // The playables are new in each case, so the counter starts afresh: a layer at weight 0
        // must not even be asked for its pose, which is more than its value having no effect.
        EXPECT_EQ(top->poseEvaluations, c.weight > 0.0f ? 1 : 0);
    }
}

TEST_F(AnimationLayerMixerPlayableTest, ALayerOverNothingBelowBlendsAgainstTheDefault)
{
    FixedPosePlayable* base = nullptr;
    FixedPosePlayable* top = nullptr;
    AnimationLayerMixerPlayable& mixer = TwoLayers(base, top, 0.5f);
    // The base is connected but writes nothing, so layer 1 finds no lower value for bone 2. Half
    // of its weight must then fall on the default, which gives 40; scaling the value alone would
    // give 25.
    top->positions = {{2, BlobFloat4{50.0f, 1.0f, 0.0f, 0.0f}}};
    Allocate(mixer);
    EvaluatePose(mixer);
    // Bone 2's default is (30, 1, 0).
    EXPECT_NEAR(PositionX(2), 30.0f + (50.0f - 30.0f) * 0.5f, 1e-6f);
}

TEST_F(AnimationLayerMixerPlayableTest, OnePlainLayerIsEvaluatedStraightThroughAndAnAdditiveOneIsLayered)
{
    AnimationLayerMixerPlayable& mixer = New<AnimationLayerMixerPlayable>();
    FixedPosePlayable& only = New<FixedPosePlayable>();
    Connect(only, mixer, 0);
    only.positions = {{1, BlobFloat4{3.0f, 0.0f, 0.0f, 0.0f}}};
    // A quaternion of length 2 serves as a probe: a blend that normalises would bring w back to 1,
    // so reading exactly 2 afterwards shows that the value went through untouched.
    only.quaternions = {{1, BlobFloat4{0.0f, 0.0f, 0.0f, 2.0f}}};
    Allocate(mixer);
    EvaluatePose(mixer);
    EXPECT_EQ(PositionX(1), 3.0f);
    EXPECT_EQ(m_Output->values->m_Quaternions[1].w, 2.0f) << "straight through: nothing blended or normalised";
    ASSERT_NE(mixer.GetLayerState(0), nullptr);
    EXPECT_EQ(mixer.GetLayerState(0)->values->m_Positions[1].x, 3.0f) << "the layer keeps what it produced";

    // The flag takes effect at the next evaluation without a new Allocate. The same input that
    // gave x = 3 when passed through now gives 23.
    mixer.SetLayerAdditive(0, true);
    EvaluatePose(mixer);
    // Additive over the default (20, 1, 0): the layered scheme.
    EXPECT_NEAR(PositionX(1), 20.0f + 3.0f, 1e-6f);
}

TEST_F(AnimationLayerMixerPlayableTest, ASkeletonMaskLimitsTransformsButNeverFloats)
{
    FixedPosePlayable* base = nullptr;
    FixedPosePlayable* top = nullptr;
    AnimationLayerMixerPlayable& mixer = TwoLayers(base, top, 1.0f);
    base->positions = {{0, BlobFloat4{1.0f, 0.0f, 0.0f, 0.0f}}, {1, BlobFloat4{2.0f, 0.0f, 0.0f, 0.0f}}};
    base->floats = {{0, 5.0f}};
    base->ints = {{0, 5}};
    top->positions = {{0, BlobFloat4{9.0f, 0.0f, 0.0f, 0.0f}}, {1, BlobFloat4{8.0f, 0.0f, 0.0f, 0.0f}}};
    top->floats = {{0, 6.0f}};
    top->ints = {{0, 6}};
    // Bone 1 only, and bone 2 at weight 0 (not in the mask).
    const SkeletonMaskElement elements[] = {{BoneID(1), 1.0f}, {BoneID(2), 0.0f}};
    SkeletonMask mask;
    mask.m_Count = 2;
    // The mask only points at the local array, so the array must live as long as the mask is read.
    // The cast is there because Set takes a pointer to non-const elements.
    mask.m_Data.Set(const_cast<SkeletonMaskElement*>(elements));
    // The masks go in before Allocate, which builds the value masks from them. At weight 1 the top
    // layer would otherwise replace everything it writes, so each value still showing the base's
    // number was held back by the mask.
    mixer.SetLayerMasks(1, HumanPoseMaskFull(), &mask);
    Allocate(mixer);
    EvaluatePose(mixer);
    EXPECT_EQ(PositionX(0), 1.0f) << "bone 0 is outside the top layer's mask";
    EXPECT_EQ(PositionX(1), 8.0f);
    EXPECT_EQ(m_Output->values->m_Floats[0], 6.0f) << "floats are never masked";
    EXPECT_EQ(m_Output->values->m_Ints[0], 5) << "ints are masked by their binding's path";
}

TEST_F(AnimationLayerMixerPlayableTest, AMaskWithoutTheRootMotionNodeTakesNoRootMotionExceptOnLayerZero)
{
    // Index 0 names the root's position, rotation and scale, so bone 0 in a skeleton mask decides
    // whether a layer above layer 0 takes root motion.
    m_Settings.rootPositionIndex = 0;
    m_Settings.rootRotationIndex = 0;
    m_Settings.rootScaleIndex = 0;
    m_Settings.hasRootMotion = true;
    FixedPosePlayable* base = nullptr;
    FixedPosePlayable* top = nullptr;
    AnimationLayerMixerPlayable& mixer = TwoLayers(base, top, 1.0f);
    base->writesMotion = top->writesMotion = true;
    // The velocities 1 and 5 tell the outcomes apart: 1 means layer 0 alone, 5 means layer 1
    // overriding it, and a sum would show as 6.
    base->velocity = BlobFloat4{1.0f, 0.0f, 0.0f, 0.0f};
    top->velocity = BlobFloat4{5.0f, 0.0f, 0.0f, 0.0f};
    const SkeletonMaskElement withoutRoot[] = {{BoneID(1), 1.0f}};
    const SkeletonMaskElement withRoot[] = {{BoneID(0), 1.0f}};
    SkeletonMask mask;
    mask.m_Count = 1;
    mask.m_Data.Set(const_cast<SkeletonMaskElement*>(withoutRoot));
    // Both layers get the same mask without bone 0, so the different answers below come from the
    // layer index alone.
    mixer.SetLayerMasks(0, HumanPoseMaskFull(), &mask);
    mixer.SetLayerMasks(1, HumanPoseMaskFull(), &mask);
    Allocate(mixer);
    EXPECT_TRUE(mixer.LayerTakesRootMotion(0));
    EXPECT_FALSE(mixer.LayerTakesRootMotion(1));
    EvaluateRootMotion(mixer);
    EXPECT_NEAR(m_Output->rootMotion->velocity.x, 1.0f, 1e-6f) << "only layer 0's motion";

    mask.m_Data.Set(const_cast<SkeletonMaskElement*>(withRoot));
    // The mask object is the same but now lists bone 0. Handing it to the layer again flags the
    // memory, and the Allocate that follows brings the new masks into use.
    mixer.SetLayerMasks(1, HumanPoseMaskFull(), &mask);
    EXPECT_TRUE(mixer.IsMemoryInvalid()) << "a mask change needs new masks";
    Allocate(mixer);
    EXPECT_TRUE(mixer.LayerTakesRootMotion(1));
    EvaluateRootMotion(mixer);
    EXPECT_NEAR(m_Output->rootMotion->velocity.x, 5.0f, 1e-6f) << "layer 1 overrides at weight 1";
}

TEST_F(AnimationLayerMixerPlayableTest, LayerRecordsFollowTheInputCount)
{
    AnimationLayerMixerPlayable& mixer = New<AnimationLayerMixerPlayable>();
    EXPECT_EQ(mixer.GetLayerCount(), 0);
    // Asking about a layer that does not exist is allowed and answers false.
    EXPECT_FALSE(mixer.IsLayerAdditive(0));
    ASSERT_TRUE(mixer.SetInputCount(2));
    EXPECT_EQ(mixer.GetLayerCount(), 2);
    EXPECT_TRUE(mixer.IsMemoryInvalid()) << "a new layer count needs new memory";
    // Clears the stale flag left by the new count, so the check below sees only what the additive
    // flag and the weight do.
    mixer.AllocateEvaluationMemory(m_Settings);
    mixer.SetLayerAdditive(1, true);
    mixer.SetLayerWeight(0, 0.3f);
    EXPECT_FALSE(mixer.IsMemoryInvalid()) << "additive flags and weights need no re-allocation";
    EXPECT_TRUE(mixer.IsLayerAdditive(1));
    EXPECT_EQ(mixer.GetLayerWeight(0), 0.3f);
    EXPECT_EQ(mixer.GetInputWeight(0), 0.0f) << "the layer weight is the layer record's alone";
    mixer.SetInputWeight(1, 0.75f);
    EXPECT_EQ(mixer.GetLayer(1).weight, 0.75f) << "an input weight is the layer's weight too";

    // Beyond the count: ignored, and read as not additive.
    mixer.SetLayerAdditive(5, true);
    EXPECT_FALSE(mixer.IsLayerAdditive(5));
    mixer.SetLayerWeight(-1, 1.0f);
    // The inputs grow behind the records' back; the next setter resizes first.
    ASSERT_TRUE(mixer.Playable::SetInputCount(4));
    EXPECT_EQ(mixer.GetLayerCount(), 2);
    // Index 3 is beyond the two records but within the four inputs, so the records grow to four
    // first. Index 5 above was beyond the inputs as well and changed nothing.
    mixer.SetLayerAdditive(3, true);
    EXPECT_EQ(mixer.GetLayerCount(), 4);
    EXPECT_TRUE(mixer.IsLayerAdditive(3));
    EXPECT_TRUE(mixer.IsLayerAdditive(1)) << "existing layers are kept";

    FixedPosePlayable& extra = New<FixedPosePlayable>();
    // Input -1 asks for a new input at the end, so the four inputs become five and the records
    // follow at once.
    ASSERT_TRUE(m_Graph.Connect(&extra, &mixer, 0, -1));
    EXPECT_EQ(mixer.GetLayerCount(), 5) << "an appended input adds a layer";
}

TEST_F(AnimationLayerMixerPlayableTest, EvaluatingWithoutMemoryForTheInputCountWritesNothing)
{
    FixedPosePlayable* base = nullptr;
    FixedPosePlayable* top = nullptr;
    AnimationLayerMixerPlayable& mixer = TwoLayers(base, top, 1.0f);
    base->floats = {{0, 5.0f}};
    // Nothing has been allocated yet, so the mixer must return before it asks any input, which the
    // counter shows.
    EvaluatePose(mixer);
    EXPECT_EQ(base->poseEvaluations, 0);
    Allocate(mixer);
    FixedPosePlayable& third = New<FixedPosePlayable>();
    Connect(third, mixer, 2);
    EvaluatePose(mixer) ;
    EXPECT_EQ(base->poseEvaluations, 0) << "memory for two layers does not serve three";
}
} // namespace

namespace
{
// Masks taken from an avatar mask object: its body parts as the human mask, its transform entries
// (path hashes, weights) as the skeleton mask, copied so the mask object may change or go.
class AnimationLayerMixerAvatarMaskTest : public AnimationLayerMixerPlayableTest
{
protected:
    void SetUp() override
    {
        // The playable fixture comes up first and the object model second; TearDown undoes them in
        // reverse.
        AnimationLayerMixerPlayableTest::SetUp();
        SetUpObjectModelForTest().Build();
    }
    void TearDown() override
    {
        // The objects go while the object model they were created under is still up.
        DestroyObjectsMadeForTest(m_Objects);
        TearDownObjectModelForTest();
        AnimationLayerMixerPlayableTest::TearDown();
    }
    // Objects a test created, destroyed in TearDown so that a failed ASSERT, which leaves the test
    // early, does not leak them.
    std::vector<Object*> m_Objects;
};

TEST_F(AnimationLayerMixerAvatarMaskTest, AnAvatarMaskGivesTheLayerItsBodyPartsAndTransforms)
{
    auto* mask = static_cast<AvatarMask*>(CreateObjectOfType(AvatarMask::GetClassTypeRecord()));
    m_Objects.push_back(mask);
    mask->Reset();
    mask->SetBodyPart(1, false);
    mask->SetTransformCount(2);
    mask->SetTransformPath(0, "Hips");
    mask->SetTransformWeight(0, 1.0f);
    mask->SetTransformPath(1, "Hips/Spine");
    mask->SetTransformWeight(1, 0.0f);

    AnimationLayerMixerPlayable& mixer = New<AnimationLayerMixerPlayable>();
    ASSERT_TRUE(mixer.SetInputCount(2));
    // Allocating first clears the flag raised by the new input count, so the stale memory seen
    // below is due to the mask.
    mixer.AllocateEvaluationMemory(m_Settings);
    const int64_t tempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    mixer.SetLayerMaskFromAvatarMask(1, *mask);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), tempJobBytes) << "the mask's temporary copy is freed";
    EXPECT_TRUE(mixer.IsMemoryInvalid()) << "new masks need new value masks";
    const AnimationLayer& layer = mixer.GetLayer(1);
    EXPECT_EQ(layer.humanMask.word0, mask->GetHumanPoseMask().word0);
    ASSERT_NE(layer.skeletonMask, nullptr);
    // Stops the test before it indexes the entries if the count is wrong. The entry at weight 0 is
    // copied too, not dropped.
    ASSERT_EQ(layer.skeletonMask->m_Count, 2u);
    EXPECT_EQ(layer.skeletonMask->m_Data[0].m_PathHash, LayerMaskTestHash("Hips"));
    EXPECT_EQ(layer.skeletonMask->m_Data[1].m_Weight, 0.0f);

    // The copy is the layer's own: the mask object may change or go.
    mask->SetTransformCount(0);
    EXPECT_EQ(mixer.GetLayer(1).skeletonMask->m_Count, 2u);
    // The object now has no transform entries, so the layer's earlier copy is replaced by a null
    // mask, which means that no transform is held back.
    mixer.SetLayerMaskFromAvatarMask(1, *mask);
    EXPECT_EQ(mixer.GetLayer(1).skeletonMask, nullptr) << "a mask without transforms masks none";
    mixer.SetLayerMaskFromAvatarMask(7, *mask);
    EXPECT_EQ(mixer.GetLayerCount(), 2) << "beyond the layers: ignored";
}
} // namespace
