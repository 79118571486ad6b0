/*
 * Checks how a muscle clip's sampled values become human poses, and how numbered slots map to pose
 * members and mask bits. The fixture streams three curves and binds them to slots through the
 * index array; the pose tests then prepare start and stop values, sample or evaluate, and compare
 * with numbers that follow from the straight-line curves. Later tests address slots directly and
 * check creation and destruction of muscle constants and animation sets. A counting allocator
 * shows that each block is freed by the end.
 */
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/ClipEvaluation/ClipMusclePose.h"
#include "Runtime/Animation/ClipEvaluation/MuscleSlotAccess.h"
#include "Runtime/Animation/ClipEvaluation/StreamedClipBuilder.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Math/Curves/Tests/CurveTestHelpers.h"

namespace
{
// A one-second humanoid clip built from curves: RootT.z from 0 to 2, the first muscle from 0 to 1,
// the second muscle held at 0.3.
struct MuscleClipFixture
{
    CountingBlobAllocator blobs;
    Clip* clip = CreateClip(blobs);
    ClipMuscleConstant* constant = nullptr;

    MuscleClipFixture()
    {
        StreamedClipBuilder* builder = CreateStreamedClipBuilder(3, 0);
        // Both tangents equal the slope between the keyframes, so the cubic is a straight line and
        // its value at time t is simply 2t; the next curve gives t in the same way.
        AddStreamedFloatCurve(*builder, 0, MakeCurveTestFloatCurve({{0.0f, 0.0f, 2.0f, 2.0f}, {1.0f, 2.0f, 2.0f, 2.0f}}));
        AddStreamedFloatCurve(*builder, 1, MakeCurveTestFloatCurve({{0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}}));
        AddStreamedFloatCurve(*builder, 2, MakeCurveTestFloatCurve({{0.0f, 0.3f, 0.0f, 0.0f}}));
        // The stream has to be in the clip before the constant is created, because the constant
        // sizes its delta array from the clip's curve counts.
        EXPECT_TRUE(WriteStreamedClip(*builder, clip->m_StreamedClip, blobs));
        DestroyStreamedClipBuilder(builder);
        constant = CreateClipMuscleConstant(clip, blobs);
        // The index is a pose slot and the value a position among the sampled curve values: slot 9
        // is the root's z translation, and slots 42 and 43 are the first two muscles.
        constant->m_IndexArray[9] = 0;
        constant->m_IndexArray[42] = 1;
        constant->m_IndexArray[43] = 2;
    }
    // Runs after the test body, so a test has to destroy its own sample cache before it ends or
    // the live block count will not be zero.
    ~MuscleClipFixture()
    {
        DestroyClipMuscleConstant(constant, blobs);
        DestroyClip(clip, blobs);
        EXPECT_EQ(blobs.GetLiveBlocks(), 0u);
    }
};
} // namespace

TEST(ClipMusclePose, StartAndStopPreparationGivesTheDeltasRootsAndDeltaPose)
{
    MuscleClipFixture f;
    ASSERT_EQ(f.constant->m_ValueArrayDelta.size(), 3u);
    ASSERT_TRUE(BuildClipMuscleStartStop(*f.constant, true, f.blobs));
    EXPECT_NEAR(f.constant->m_ValueArrayDelta[0].m_Start, 0.0f, 1e-6f);
    EXPECT_NEAR(f.constant->m_ValueArrayDelta[0].m_Stop, 2.0f, 1e-6f);
    EXPECT_NEAR(f.constant->m_ValueArrayDelta[1].m_Stop, 1.0f, 1e-6f);
    EXPECT_NEAR(f.constant->m_StartX.t.z, 0.0f, 1e-6f);
    EXPECT_NEAR(f.constant->m_StopX.t.z, 2.0f, 1e-6f);
    EXPECT_EQ(f.constant->m_StopX.q.w, 1.0f);
    // Start minus stop: 0 − 1 for the muscle, and 0 − 2 for the root's z below.
    EXPECT_NEAR(f.constant->m_DeltaPose.m_DoFArray[0], -1.0f, 1e-6f) << "start relative to stop";
    EXPECT_NEAR(f.constant->m_DeltaPose.m_RootX.t.z, -2.0f, 1e-6f);
    EXPECT_EQ(f.constant->m_LeftFootStartX.q.w, 1.0f);

    HumanPose delta;
    Xform rootA, rootB, leftA, rightA;
    // The same difference between two chosen times: the roots are at 2 · 0.25 = 0.5 and 2 · 0.75 =
    // 1.5, and the muscle delta is 0.25 − 0.75 = −0.5.
    ASSERT_TRUE(ComputeClipDeltaPose(*f.constant, delta, rootA, rootB, leftA, rightA, 0.25f, 0.75f, f.blobs));
    EXPECT_NEAR(rootA.t.z, 0.5f, 1e-6f);
    EXPECT_NEAR(rootB.t.z, 1.5f, 1e-6f);
    EXPECT_NEAR(delta.m_DoFArray[0], -0.5f, 1e-6f);

    // Root-derived motion, forward at 2 per second: one interval uses the start and the stop.
    for (uint32_t steps : {1u, 4u})
    {
        ASSERT_TRUE(ComputeClipAverageSpeed(*f.constant, steps, f.blobs));
        EXPECT_NEAR(f.constant->m_AverageSpeed.z, 2.0f, 1e-5f) << steps;
        EXPECT_NEAR(f.constant->m_AverageSpeed.x, 0.0f, 1e-6f);
        EXPECT_NEAR(f.constant->m_AverageAngularSpeed, 0.0f, 1e-6f);
    }
    // With the horizontal position blended into the pose, no forward travel remains for the
    // average speed.
    f.constant->m_LoopBlendPositionXZ = true;
    ASSERT_TRUE(ComputeClipAverageSpeed(*f.constant, 2, f.blobs));
    EXPECT_EQ(f.constant->m_AverageSpeed.z, 0.0f);
    // Zero intervals leave nothing to average, and the call reports failure.
    EXPECT_FALSE(ComputeClipAverageSpeed(*f.constant, 0, f.blobs));
}

TEST(ClipMusclePose, TheEvaluatedPoseAddsTheLoopPoseMirrorsAndTakesTheMotionRoot)
{
    MuscleClipFixture f;
    ASSERT_TRUE(BuildClipMuscleStartStop(*f.constant, true, f.blobs));
    ClipSampleCache* cache = CreateClipSampleCache(*f.clip, f.blobs);
    float values[3];
    SampleClip(*f.clip, 0.4f, *cache, values);

    HumanPose pose;
    HumanPoseClear(pose);
    // Marker values that differ from what a cleared pose holds, so the checks after the conversion
    // can tell whether the scale and weight were overwritten.
    pose.m_GoalArray[2].m_X.s = BlobFloat3{3.0f, 3.0f, 3.0f, 0.0f};
    pose.m_GoalArray[2].m_WeightT = 0.5f;
    ClipValuesToHumanPose(*f.constant, values, pose);
    EXPECT_NEAR(pose.m_RootX.t.z, 0.8f, 1e-6f);
    EXPECT_NEAR(pose.m_DoFArray[0], 0.4f, 1e-6f);
    EXPECT_NEAR(pose.m_DoFArray[1], 0.3f, 1e-6f);
    EXPECT_EQ(pose.m_GoalArray[2].m_X.s.x, 3.0f) << "goal scales are not written";
    EXPECT_EQ(pose.m_GoalArray[2].m_X.q.w, 1.0f);
    EXPECT_EQ(pose.m_GoalArray[2].m_WeightT, 0.5f);
    HumanPose start;
    HumanPoseClear(start);
    // Reads the prepared start values rather than a sample, so BuildClipMuscleStartStop must have
    // run first. The moving muscle is back at 0 while the held one is still 0.3.
    ClipStartValuesToHumanPose(*f.constant, start);
    EXPECT_NEAR(start.m_DoFArray[1], 0.3f, 1e-6f);
    EXPECT_NEAR(start.m_DoFArray[0], 0.0f, 1e-6f);

    RootMotionOutput motion;
    RootMotionOutputClear(motion);
    motion.rootX.t = BlobFloat3{1.0f, 0.0f, 0.0f, 0.0f};
    // A quarter turn about y: the sine and cosine of 45 degrees are both √0.5.
    motion.rootX.q = BlobFloat4{0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)};
    ClipEvaluationInput input;
    input.time = 0.4f;
    f.constant->m_LoopTime = true;
    f.constant->m_LoopBlend = true;
    // Bound only after the start and stop preparation, so the stored start and stop poses contain
    // no travel of this foot.
    f.constant->m_IndexArray[14] = 0;  // the left foot moves along x with the root curve
    HumanPose evaluated;
    HumanPoseClear(evaluated);
    EvaluateClipHumanPose(*f.constant, input, values, motion, evaluated);
    // The loop pose takes the muscle back to its start value at every position.
    EXPECT_NEAR(evaluated.m_DoFArray[0], 0.0f, 1e-6f);
    // Compared bit for bit: the root is taken from the motion output, not from the clip's own root
    // curve.
    EXPECT_EQ(std::memcmp(&evaluated.m_RootX, &motion.rootX, sizeof(Xform)), 0);
    // The left foot at x = 0.8 in the clip, turned a quarter about y and moved to the root: z = −0.8.
    EXPECT_NEAR(evaluated.m_GoalArray[0].m_X.t.x, 1.0f, 1e-5f);
    EXPECT_NEAR(evaluated.m_GoalArray[0].m_X.t.z, -0.8f, 1e-5f);

    input.mirror = true;
    HumanPose mirrored;
    HumanPoseClear(mirrored);
    EvaluateClipHumanPose(*f.constant, input, values, motion, mirrored);
    // The held muscle has equal start and stop values, so the loop pose leaves it at 0.3 and
    // mirroring only flips its sign.
    EXPECT_NEAR(mirrored.m_DoFArray[1], -0.3f, 1e-6f);
    EXPECT_EQ(std::memcmp(&mirrored.m_RootX, &motion.rootX, sizeof(Xform)), 0) << "the root is not mirrored";
    DestroyClipSampleCache(cache, f.blobs);
}

// Distinct numbers are placed at the edges of the slot ranges, so an offset wrong by one reads a
// different value. Slots 0 to 6 come from the separate motion transform, the root starts at 7, the
// goals at 14, the muscles at 42, the hands at 97 and 117, and the translation muscles at 137.
TEST(MuscleSlotAccess, SlotsNameTheirPoseValueAndMaskBit)
{
    HumanPose pose;
    HumanPoseClear(pose);
    pose.m_GoalArray[0].m_X.q = BlobFloat4{0.0f, 0.6f, 0.0f, 0.8f};
    pose.m_RootX.t.y = 4.0f;
    pose.m_DoFArray[0] = 0.1f;
    pose.m_DoFArray[54] = 0.2f;
    pose.m_LeftHandPose.m_DoFArray[0] = 0.3f;
    pose.m_RightHandPose.m_DoFArray[19] = 0.4f;
    pose.m_TDoFArray[7].z = 0.5f;
    Xform motion;
    motion.q.x = 0.25f;
    // Slot 160 is the z of translation muscle 7, as 137 + 7 · 3 + 2 = 160. Slots −1 and 161 lie
    // just outside the range and read as 0. The exact comparison works because the values are only
    // fetched, not computed.
    const float values[][2] = {{20, 0.8f}, {161, 0.0f}, {-1, 0.0f}, {3, 0.25f}, {8, 4.0f}, {15, 0.0f}, {42, 0.1f},
        {96, 0.2f}, {97, 0.3f}, {136, 0.4f}, {160, 0.5f}};
    for (const auto& v : values)
    {
        EXPECT_EQ(HumanPoseValueBySlot(pose, motion, int32_t(v[0])), v[1]) << "slot " << v[0];
    }
    // Each slot is tried with just its own bit set and again with an empty mask, which separates
    // slots that depend on a bit from those always or never selected.
    const HumanPoseMask none;
    const struct
    {
        int32_t slot;
        int32_t bit;  // −1: always selected, −2: never
    } bits[] = {{0, -1}, {6, -1}, {7, 0}, {20, 56}, {41, 59}, {42, 1}, {96, 55}, {97, 60}, {117, 61}, {137, 62}, {160, 69},
        {161, -2}};
    for (const auto& b : bits)
    {
        HumanPoseMask one;
        if (b.bit >= 0)
            one.Set(uint32_t(b.bit), true);
        EXPECT_EQ(HumanPoseMaskBitBySlot(one, b.slot), b.bit != -2) << "slot " << b.slot;
        EXPECT_EQ(HumanPoseMaskBitBySlot(none, b.slot), b.bit == -1) << "slot " << b.slot;
    }
    // A transform's components run from 0 to 6, translation and then rotation, so 7 is past the
    // end and gives 0; so does component 3 of a vector.
    EXPECT_EQ(XformComponent(motion, 7), 0.0f);
    EXPECT_EQ(Float3Component(pose.m_TDoFArray[7], 2), 0.5f);
    EXPECT_EQ(Float3Component(pose.m_TDoFArray[7], 3), 0.0f);
}

TEST(MuscleSlotAccess, MuscleClipsAndClipTablesAreMadeAndFreedWhole)
{
    CountingBlobAllocator blobs;
    Clip* clip = CreateClip(blobs);
    clip->m_StreamedClip.curveCount = 3;
    clip->m_DenseClip.m_CurveCount = 2;
    AllocateBlobArray(clip->m_ConstantClip.data, 4, blobs);
    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, blobs);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->m_Clip.Get(), clip);
    // One pair per curve over the three clip kinds: 3 streamed, 2 dense and 4 constant.
    ASSERT_EQ(constant->m_ValueArrayDelta.size(), 9u);
    for (const ValueDelta& pair : constant->m_ValueArrayDelta)
    {
        EXPECT_EQ(pair.m_Start, 0.0f);
        EXPECT_EQ(pair.m_Stop, 0.0f);
    }
    EXPECT_EQ(constant->m_IndexArray[160], -1);
    EXPECT_TRUE(constant->m_KeepOriginalPositionY);
    EXPECT_FALSE(constant->m_LoopTime);
    EXPECT_EQ(constant->m_StopTime, 1.0f);
    // Left for DestroyClipMuscleConstant to free; the final block count would show it if it stayed
    // behind.
    AllocateBlobArray(constant->m_ValueArrayReferencePose, 9, blobs);
    DestroyClipMuscleConstant(constant, blobs);
    DestroyClipMuscleConstant(nullptr, blobs);
    ClipMuscleConstant* bare = CreateClipMuscleConstant(nullptr, blobs);
    EXPECT_EQ(bare->m_ValueArrayDelta.size(), 0u);
    DestroyClipMuscleConstant(bare, blobs);
    // The constant does not own its clip, so the clip and the array the test gave it are freed
    // separately.
    blobs.Deallocate(clip->m_ConstantClip.data.data());
    DestroyClip(clip, blobs);

    AnimationSet* set = CreateAnimationSet(2, blobs);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_ClipCount, 2u);
    EXPECT_EQ(set->m_FirstIndex, -1);
    EXPECT_EQ(set->m_SecondIndex, -1);
    EXPECT_FALSE(set->m_Flag);
    EXPECT_EQ(set->m_Clips[1].m_Bindings.m_FloatBindings, nullptr);
    // The two binding arrays and the value constant are handed to the set, and DestroyAnimationSet
    // is expected to free them with it.
    set->m_Clips[1].m_Bindings.m_FloatBindings = static_cast<int16_t*>(blobs.Allocate(8, 4));
    set->m_Clips[0].m_Bindings.m_RotationOrders = static_cast<int16_t*>(blobs.Allocate(4, 4));
    set->m_ValueConstant = CreateValueArrayConstant(kValueTypeFloat, 3, blobs);
    DestroyAnimationSet(set, blobs);
    DestroyAnimationSet(nullptr, blobs);
    AnimationSet* empty = CreateAnimationSet(0, blobs);
    EXPECT_EQ(empty->m_Clips, nullptr);
    DestroyAnimationSet(empty, blobs);
    EXPECT_EQ(blobs.GetLiveBlocks(), 0u);
}
