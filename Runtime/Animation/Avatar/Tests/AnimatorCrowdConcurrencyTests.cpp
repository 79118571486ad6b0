// Humanoid Animators stepped through whole frames of the real update (controller step, both
// output passes, avatar steps with feet IK, the writes) as job waves on 0, 1, 3 and 7 workers give
// the bits of the same crowd stepped on this thread: the root-motion results, the avatar
// memories, the human and skeleton poses and the controller memories.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Avatar/Tests/AnimCoreFixtures.h"
#include "Runtime/Animation/Avatar/Tests/AnimatorTestAssets.h"
#include "Runtime/Animation/Blobs/BlobWriteTransfer.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Components/Tests/AnimatorUpdateTestScene.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"

namespace
{
#if defined(__SANITIZE_THREAD__)
constexpr uint32_t kCrowd = 150;
#else
constexpr uint32_t kCrowd = 1000;
#endif
constexpr int kCrowdFrames = 6;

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

class AnimatorCrowdConcurrencyTest : public AnimatorUpdateTest
{
protected:
    void TearDown() override
    {
        for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
            DestroyGameObject(**it);
        m_Roots.clear();
        m_Crowd.reset();
        if (m_Avatar != nullptr)
            DestroyObjectInstance(m_Avatar);
        AnimatorUpdateTest::TearDown();
    }

    GameObject* MakeRig(std::string& error)
    {
        GameObject* root = nullptr;
        const MakeGameObjectFunction make = [this](const char* name, GameObject* parent) -> GameObject& {
            return AddGameObject(name, parent);
        };
        if (m_Avatar == nullptr)
        {
            m_Avatar = MakeProceduralHumanoid(make, root, error);
            return m_Avatar != nullptr ? root : nullptr;
        }
        // The rigs are alike: the first one's avatar binds them all by their paths.
        Avatar* avatar = MakeProceduralHumanoid(make, root, error);
        if (avatar != nullptr)
            DestroyObjectInstance(avatar);
        return root;
    }

    // A crowd built afresh (the Animators carry state from frame to frame), stepped kCrowdFrames
    // frames through the update's waves, and its bits.
    std::vector<uint8_t> RunCrowd()
    {
        std::vector<Animator*> animators;
        for (uint32_t i = 0; i < kCrowd; ++i)
        {
            std::string error;
            GameObject* rig = MakeRig(error);
            EXPECT_NE(rig, nullptr) << error;
            if (rig == nullptr)
                return {};
            auto* animator = static_cast<Animator*>(rig->AddComponentByName("Animator", nullptr));
            animator->SetAvatar(m_Avatar);
            animator->SetRuntimeAnimatorController(m_Crowd->Controller());
            EXPECT_TRUE(animator->Prepare());
            // Speeds from standing to walking: the move blend weights both clips.
            EXPECT_EQ(animator->SetFloat(int32_t(AnimCoreNameId("Speed")), float(i % 11) / 10.0f), kAnimatorParameterSuccess);
            animators.push_back(animator);
        }
        // The frames as the player loop runs them: the frame clock, then the graphs' two phases.
        PlayablesTestEnvironment::s_DeltaTime = 1.0f / 30.0f;
        PlayableGraphManager& manager = GetPlayableGraphManager();
        for (int frame = 0; frame < kCrowdFrames; ++frame)
        {
            manager.PrepareFrameUpdate();
            manager.EvaluatePhase(3);
            manager.EvaluatePhase(4);
        }
        PlayablesTestEnvironment::s_DeltaTime = 0.0f;
        std::vector<uint8_t> bits;
        for (Animator* animator : animators)
        {
            m_Walked = m_Walked || animator->GetDeltaPosition().z > 0.0f;
            const AnimatorEvaluation& evaluation = animator->GetEvaluation();
            AppendBits(bits, animator->GetDeltaPosition());
            AppendBits(bits, animator->GetDeltaRotation());
            AppendBits(bits, evaluation.m_Scratch->m_AvatarX);
            AppendBits(bits, evaluation.m_Scratch->m_Pivot);
            AppendHumanPoseBits(bits, *evaluation.m_PoseMemory->humanPose);
            const SkeletonPose& pose = *evaluation.m_PoseMemory->skeletonPose;
            for (uint32_t n = 0; n < pose.m_X.size(); ++n)
                AppendBits(bits, pose.m_X[n]);
            dynamic_array<uint8_t> block(kMemDynamicArray);
            BlobWriteTransfer writer;
            if (animator->GetInternalControllerPlayable() != nullptr && writer.Init(block, 0, -2))
            {
                writer.WriteRoot(*animator->GetInternalControllerPlayable()->GetControllerMemory(), 8);
                bits.insert(bits.end(), block.begin(), block.end());
            }
        }
        for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
            DestroyGameObject(**it);
        m_Roots.clear();
        // The destroyed Animators leave their graphs' requests for a next frame that never comes.
        GetPlayableGraphManager().ProcessGraphCommands();
        return bits;
    }

    std::unique_ptr<NamedCurveController> m_Crowd;
    Avatar* m_Avatar = nullptr;
    /// Some Animator of a run moved forward in its last frame.
    bool m_Walked = false;
};

TEST_F(AnimatorCrowdConcurrencyTest, CrowdFramesAsJobWavesGiveTheInlineBits)
{
    m_Crowd = std::make_unique<NamedCurveController>(AnimCoreLocoController(true),
        std::vector<NamedCurveClipDescription>{{"Idle", AnimCoreIdleCurves(), true, {}}, {"Walk", AnimCoreWalkCurves(), true, {}}});
    ASSERT_NE(m_Crowd->Controller(), nullptr) << m_Crowd->Error();
    const int64_t tempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    std::vector<uint8_t> inlineBits;
    for (int32_t workers : {0, 1, 3, 7})
    {
        if (workers > 0)
            CreateJobQueue("Animator Crowd Test Jobs", "Animator Crowd Worker", workers);
        const std::vector<uint8_t> bits = RunCrowd();
        if (workers > 0)
            DestroyJobQueue();
        if (workers == 0)
        {
            inlineBits = bits;
            EXPECT_FALSE(inlineBits.empty());
        }
        else
        {
            EXPECT_TRUE(bits == inlineBits) << workers << " workers";
        }
    }
    EXPECT_TRUE(m_Walked) << "the crowd stood still";
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), tempJobBytes);
}
} // namespace
