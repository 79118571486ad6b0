// Humanoid Animators stepped through whole harness frames (controller step, both output passes,
// avatar steps with feet IK) as one job each on 0, 1, 3 and 7 workers give the bits of the same
// crowd stepped on this thread: the root-motion results, the avatar memories, the output poses
// and the controller memories.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/Tests/AnimCoreFixtures.h"
#include "Runtime/Animation/Avatar/Tests/AnimatorHarness.h"
#include "Runtime/Animation/Blobs/BlobWriteTransfer.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerDriver.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
#if defined(__SANITIZE_THREAD__)
// The same constant sizes the crowd and the job count, so a job index can't run past the members.
constexpr uint32_t kHarnessCrowd = 150;
#else
constexpr uint32_t kHarnessCrowd = 1000;
#endif
// All frames of a member run inside one job and only the end state is compared. A difference in an
// early frame still shows if the state carried into the later ones keeps it.
constexpr int kHarnessFrames = 6;

// The harness is declared last so that it is destroyed first: its allocator must outlive it, and
// it works on the avatar's records. Each member has an allocator of its own, so harnesses stepping
// on different workers don't allocate from a common one.
struct HarnessCrowdMember
{
    HumanoidAvatar avatar;
    ChainedBlobAllocator blobs{kMemAnimation};
    std::unique_ptr<AnimatorHarness> harness;
};

// The clips and the controller are shared by every harness. They stand before the members, so they
// are destroyed after the harnesses that point at them.
struct HarnessCrowd
{
    ChainedBlobAllocator blobs{kMemAnimation};
    AnimationSet* clips = nullptr;
    std::unique_ptr<BuiltController> controller;
    std::vector<std::unique_ptr<HarnessCrowdMember>> members;
};

// Every run starts from a crowd built afresh: the harnesses carry state from frame to frame.
void BuildCrowd(HarnessCrowd& crowd)
{
    std::string error;
    crowd.clips = CreateAnimationSet(2, crowd.blobs);
    const std::vector<NamedCurve> curves[2] = {AnimCoreIdleCurves(), AnimCoreWalkCurves()};
    for (uint32_t i = 0; i < 2; ++i)
    {
        // Without a bindings argument the builder refuses a curve that drives a value, so these
        // clips can hold muscle curves only.
        crowd.clips->m_Clips[i].m_Clip = BuildNamedCurveClip(curves[i], true, crowd.blobs, error);
        crowd.clips->m_Clips[i].m_ClipIndex = int32_t(i);
    }
    crowd.controller = std::make_unique<BuiltController>(AnimCoreLocoController(true), crowd.blobs);
    for (uint32_t i = 0; i < kHarnessCrowd; ++i)
    {
        // Members are held by pointer because the harness setup is filled from the member's
        // avatar, whose address must not change when the vector grows.
        crowd.members.push_back(std::make_unique<HarnessCrowdMember>());
        HarnessCrowdMember& member = *crowd.members.back();
        AnimatorHarnessSetup setup;
        setup.controller = &crowd.controller->Constant();
        setup.clips = crowd.clips;
        SetHarnessHumanoid(setup, member.avatar);
        member.harness = std::make_unique<AnimatorHarness>(setup, member.blobs);
        // Speeds from standing to walking: the move blend weights both clips.
        member.harness->Driver().SetFloat(AnimCoreNameId("Speed"), float(i % 11) / 10.0f);
        member.harness->Driver().Mixer(0, 0).m_Logging = false;
    }
}

// The index picks one member and the job steps no other, so jobs need no order among themselves.
// Six steps of 1/30 s make 0.2 s of animation.
void StepMemberJob(void* data, unsigned index)
{
    HarnessCrowdMember& member = *static_cast<HarnessCrowd*>(data)->members[index];
    for (int frame = 0; frame < kHarnessFrames; ++frame)
        member.harness->Step(1.0f / 30.0f);
}

// Copies the object's own bytes, so T must be trivially copyable, and whatever a pointer in it
// refers to is not followed. The comparison is stricter than ==: 0.0 and -0.0 differ.
template<class T>
void AppendBits(std::vector<uint8_t>& bits, const T& value)
{
    const uint8_t* at = reinterpret_cast<const uint8_t*>(&value);
    bits.insert(bits.end(), at, at + sizeof(T));
}

// A human pose's values without the padding between its records' members, which no pass writes.
void AppendHumanPoseBits(std::vector<uint8_t>& bits, const HumanPose& pose)
{
    AppendBits(bits, pose.m_RootX);
    AppendBits(bits, pose.m_LookAtPosition);
    AppendBits(bits, pose.m_LookAtWeight);
    for (const HumanGoal& goal : pose.m_GoalArray)
    {
        AppendBits(bits, goal.m_X);
        AppendBits(bits, goal.m_WeightT);
        AppendBits(bits, goal.m_WeightR);
        AppendBits(bits, goal.m_HintT);
        AppendBits(bits, goal.m_HintWeightT);
    }
    for (const HandPose* hand : {&pose.m_LeftHandPose, &pose.m_RightHandPose})
        AppendBits(bits, *hand);
    AppendBits(bits, pose.m_DoFArray);
    AppendBits(bits, pose.m_TDoFArray);
}

// Reads the whole crowd on the calling thread, so all jobs must have finished. Nothing marks where
// one member's bytes end, so two runs compare only because both append the same fields in the same
// order.
std::vector<uint8_t> CrowdBits(HarnessCrowd& crowd)
{
    std::vector<uint8_t> bits;
    for (const auto& member : crowd.members)
    {
        AppendBits(bits, member->harness->Results());
        AppendBits(bits, member->avatar.memory->m_AvatarX);
        AppendBits(bits, member->avatar.memory->m_Pivot);
        AppendHumanPoseBits(bits, *member->avatar.output->humanPose);
        const SkeletonPose& pose = *member->avatar.output->skeletonPose;
        for (uint32_t n = 0; n < pose.m_X.size(); ++n)
            AppendBits(bits, pose.m_X[n]);
        // The controller memory is written out as a flat block first, as AppendBits would copy
        // only the top object.
        dynamic_array<uint8_t> block(kMemDynamicArray);
        BlobWriteTransfer writer;
        if (writer.Init(block, 0, -2))
        {
            writer.WriteRoot(member->harness->Driver().Memory(), 8);
            bits.insert(bits.end(), block.begin(), block.end());
        }
    }
    return bits;
}

TEST(AnimatorHarnessConcurrency, HarnessFramesAsJobsGiveTheInlineBits)
{
    const int64_t tempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    std::vector<uint8_t> inlineBits;
    // The run with 0 workers must stay first in this list, since it fills the bits that the later
    // ones are compared with.
    for (int32_t workers : {0, 1, 3, 7})
    {
        HarnessCrowd crowd;
        BuildCrowd(crowd);
        if (workers > 0)
            CreateJobQueue("Animator Harness Test Jobs", "Animator Harness Worker", workers);
        JobFence fence;
        // The jobs get the address of a local crowd, so the fence must be synced before the crowd
        // is read or goes out of scope, and before the queue is destroyed.
        ScheduleJobForEach(fence, StepMemberJob, &crowd, kHarnessCrowd);
        SyncFence(fence);
        if (workers > 0)
            DestroyJobQueue();
        const std::vector<uint8_t> bits = CrowdBits(crowd);
        if (workers == 0)
        {
            inlineBits = bits;
            EXPECT_FALSE(inlineBits.empty());
        }
        else
        {
            // Comparing inside EXPECT_TRUE keeps a failure message down to the worker count
            // instead of printing from two large vectors.
            EXPECT_TRUE(bits == inlineBits) << workers << " workers";
        }
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), tempJobBytes);
}
} // namespace
