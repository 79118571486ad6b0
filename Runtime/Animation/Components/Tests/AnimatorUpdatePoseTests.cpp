// The pose the skin job reads from an Animator: before a write job computed one, the avatar's
// default pose placed at the Animator's Transform, each node's global matrix where its Transform
// stands; once computed, the write job's own; nothing for an object that is no Animator.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Avatar/Tests/BuiltHumanoidTest.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Hierarchy/BoundTransformSet.h"
#include "Runtime/Animation/Optimization/AnimatorSkeletonPoseAccess.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
// Puts an Animator with a built humanoid avatar on the rig's root, so the pose access works on a
// real skeleton with bound Transforms.
class AnimatorUpdatePoseTest : public BuiltHumanoidTest
{
protected:
    void SetUp() override
    {
        BuiltHumanoidTest::SetUp();
        for (Transform* transform : m_Transforms)
            transform->GetGameObjectPtr()->Activate();
        Avatar& avatar = NewAvatar();
        // BuildAvatar reports failure as text, so an empty string means success, and a failing
        // comparison prints the error.
        ASSERT_EQ(std::string(AvatarBuilder::BuildAvatar(avatar, Root(), DescribeRig(m_Rig), kHumanOptions).c_str()), "");
        m_Animator = static_cast<Animator*>(CreateObjectOfType(Animator::GetClassTypeRecord()));
        m_Animator->Reset();
        Root().AppendComponent(*m_Animator);
        m_Animator->SetAvatar(&avatar);
        Animator::InstallSkeletonPoseAccess();
    }
    void TearDown() override
    {
        // The access goes before the Animator it reads from, and the Animator goes before the rig
        // whose Transforms it is bound to.
        Animator::RemoveSkeletonPoseAccess();
        DestroyObjectInstance(m_Animator);
        BuiltHumanoidTest::TearDown();
    }

    // Outlives the Animator: its graph goes through the manager's commands.
    PlayablesTestScope m_Playables;
    Animator* m_Animator = nullptr;
};

TEST_F(AnimatorUpdatePoseTest, BeforeAnyWriteTheDefaultPoseStandsAtTheAnimatorsTransform)
{
    // The root is moved off the origin so that a pose left in the avatar's own space would miss
    // the Transforms by (1, 2, 3) and fail.
    Root().GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    const AnimatorEvaluation& evaluation = m_Animator->GetEvaluation();
    ASSERT_TRUE(evaluation.m_Built);
    ASSERT_NE(evaluation.m_BoundTransforms, nullptr);
    const AnimatorSkeletonPoseAccess* access = GetAnimatorSkeletonPoseAccess();
    ASSERT_NE(access, nullptr);

    AnimatorSkeletonPose pose;
    ASSERT_TRUE(access->acquire(*m_Animator, 0, pose));
    ASSERT_EQ(pose.nodeCount, evaluation.m_AvatarConstant->m_AvatarSkeleton->m_Count);
    const BoundTransformSet& bound = *evaluation.m_BoundTransforms;
    int compared = 0;
    // Both counts bound the loop, and a node without a Transform is skipped, since there is no
    // position to compare it with.
    for (uint32_t i = 0; i < pose.nodeCount && i < bound.m_NodeCount; ++i)
    {
        const Transform* transform = bound.m_Transforms[i];
        if (transform == nullptr)
            continue;
        const Vector3f expected = transform->GetPosition();
        // The fourth column of a node's global matrix is its translation, so it has to equal the
        // Transform's world position up to rounding.
        const BlobFloat4& column = pose.nodes[i].c[3];
        EXPECT_NEAR(column.x, expected.x, 1e-4f) << transform->GetName();
        EXPECT_NEAR(column.y, expected.y, 1e-4f) << transform->GetName();
        EXPECT_NEAR(column.z, expected.z, 1e-4f) << transform->GetName();
        ++compared;
    }
    // Keeps the loop from passing on nothing: at least 21 nodes must really have been compared.
    EXPECT_GT(compared, 20);
    access->release(*m_Animator, pose);
    EXPECT_EQ(pose.handle, nullptr);

    // Once a write job computed the global pose, that one is read.
    AvatarWorkspace* workspace = evaluation.m_PoseOutput;
    ASSERT_NE(workspace, nullptr);
    ASSERT_FALSE(workspace->globalPose.IsNull());
    // The test plays the write job's part: it plants a recognisable translation in node 2, then
    // raises the ready flag that makes acquire read this pose.
    workspace->globalPose->m_X[2].t = BlobFloat3{7.0f, 8.0f, 9.0f, 0.0f};
    evaluation.m_Scratch->m_SkeletonPoseOutputReady = 1;
    ASSERT_TRUE(access->acquire(*m_Animator, 2, pose));
    // The planted 7 comes back as 7 exactly, so the root's position (1, 2, 3) is not added to a
    // pose that is already global.
    EXPECT_EQ(pose.nodes[2].c[3].x, 7.0f);
    EXPECT_EQ(pose.nodes[2].c[3].z, 9.0f);
    access->release(*m_Animator, pose);
    evaluation.m_Scratch->m_SkeletonPoseOutputReady = 0;

    // Acquire takes objects of other types too and has to answer false for them, so callers must
    // check the result before they read the pose.
    EXPECT_FALSE(access->acquire(Root(), 0, pose)) << "a GameObject is no Animator";
}
} // namespace
