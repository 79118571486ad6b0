// The bone queries of an Animator bound to a humanoid avatar built over the procedural rig: each
// human bone answers the Transform it was built from, fingers included, and a bone the avatar
// does not know, a negative one or one past the tables answers none and writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Runtime/Animation/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Avatar/Tests/BuiltHumanoidTest.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
// Puts an Animator with a humanoid avatar on the root of the procedural rig and checks its bone
// calls against the avatar's own bone table. One test walks the whole range of bone indices and
// then some outside it; the other writes a rotation and looks for it in the evaluation's pose
// output. No controller is assigned and Prepare is not called: the evaluation the tests read is
// there once SetUp has set the avatar.
class AnimatorBoneQueryTest : public BuiltHumanoidTest
{
protected:
    void SetUp() override
    {
        BuiltHumanoidTest::SetUp();
        // The rig's objects are activated before the Animator joins them, so that it is appended
        // to an active root.
        for (Transform* transform : m_Transforms)
            transform->GetGameObjectPtr()->Activate();
        Avatar& avatar = NewAvatar();
        ASSERT_EQ(std::string(AvatarBuilder::BuildAvatar(avatar, Root(), DescribeRig(m_Rig), kHumanOptions).c_str()), "");
        ASSERT_TRUE(avatar.IsHuman());
        m_Animator = static_cast<Animator*>(CreateObjectOfType(Animator::GetClassTypeRecord()));
        m_Animator->Reset();
        Root().AppendComponent(*m_Animator);
        // Set last, with the Animator already on the root: the tests expect a built evaluation
        // right after SetUp.
        m_Animator->SetAvatar(&avatar);
    }
    void TearDown() override
    {
        // Goes before the base fixture takes down the rig it was appended to. m_Playables is still
        // alive here, since members are destroyed only after TearDown has run.
        DestroyObjectInstance(m_Animator);
        BuiltHumanoidTest::TearDown();
    }

    // Outlives the Animator: its graph goes through the manager's commands.
    PlayablesTestScope m_Playables;
    Animator* m_Animator = nullptr;
};
} // namespace

TEST_F(AnimatorBoneQueryTest, EveryHumanBoneAnswersItsTransformAndOthersNone)
{
    Animator& animator = *m_Animator;
    ASSERT_TRUE(animator.GetEvaluation().m_Built);
    ASSERT_TRUE(animator.IsHuman());
    const Avatar& avatar = *animator.GetAvatar();
    HumanDescription description = DescribeRig(m_Rig);
    int answered = 0;
    for (int32_t bone = 0; bone < kHumanExtendedBoneCount; ++bone)
    {
        Transform* transform = animator.GetBoneTransform(bone);
        // A negative index means that the avatar has no such bone, and the query must then answer
        // null.
        const int32_t humanNode = avatar.GetHumanBoneSkeletonIndex(bone);
        if (humanNode < 0)
        {
            EXPECT_EQ(transform, nullptr) << "bone " << bone << " is not in the avatar";
            continue;
        }
        ASSERT_NE(transform, nullptr) << bone;
        EXPECT_NE(std::find(m_Transforms.begin(), m_Transforms.end(), transform), m_Transforms.end()) << bone;
        // A body bone is the rig's Transform the description names for it.
        if (bone < kHumanBoneCount)
        {
            EXPECT_EQ(std::string(transform->GetName()), std::string(HumanEntry(description, HumanBoneName(bone)).boneName.c_str()))
                << bone;
        }
        EXPECT_TRUE(animator.IsBoneTransform(transform));
        ++answered;
    }
    // Keeps the loop from passing on an avatar that maps little or nothing, where the `continue`
    // above would skip the checks. At least 26 bones must answer.
    EXPECT_GT(answered, 25) << "the body and the fingers";
    // Just below the range, far below it, the first index past the end, and 1073741824, which
    // would reach far outside a table if it were used unchecked.
    for (int32_t bone : {-1, -1000, kHumanExtendedBoneCount, 1 << 30})
    {
        EXPECT_EQ(animator.GetBoneTransform(bone), nullptr) << bone;
        animator.SetBoneLocalRotation(bone, Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    }
}

TEST_F(AnimatorBoneQueryTest, ABoneRotationGoesToThePoseOutputOfItsHumanNode)
{
    Animator& animator = *m_Animator;
    const AvatarWorkspace* workspace = animator.GetEvaluation().m_PoseOutput;
    ASSERT_NE(workspace, nullptr);
    // A reference taken before the write, so the checks below see the rotation only if it is
    // written into this pose in place.
    const SkeletonPose& pose = *workspace->localPose.Get();
    // The avatar turns bone 0 into a human skeleton node, and that node number indexes the pose
    // directly.
    const int32_t node = animator.GetAvatar()->GetHumanBoneSkeletonIndex(0);
    ASSERT_GE(node, 0);
    // A unit quaternion, as 0.36 + 0.64 = 1. The checks are exact because the value should arrive
    // as given.
    animator.SetBoneLocalRotation(0, Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));
    EXPECT_EQ(pose.m_X[size_t(node)].q.y, 0.6f);
    EXPECT_EQ(pose.m_X[size_t(node)].q.w, 0.8f);
    // The other nodes must keep a y of 0, so a write to a wrong or additional node would show up
    // as 0.6.
    for (uint32_t i = 0; i < pose.m_X.size(); ++i)
        if (int32_t(i) != node)
        {
            EXPECT_EQ(pose.m_X[i].q.y, 0.0f) << "node " << i << " untouched";
        }
}
