// The Animator binding of skinned renderers without bone Transforms: bound by the CRC-32 of the
// renderer's path below the Animator (a rename breaks it), root index 0 on the Animator's own
// GameObject, dropped when the Animator clears its bindings or goes, refused when the mesh's
// hashes and bind poses disagree, absent without the animation module; the pose job's matrices
// skin the mesh.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Rendering/Skinning/Tests/RecordingSkinAnimationModule.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedSkinningTestFixture.h"

namespace
{
// The three indices differ from one another and from 0, so a swapped bone or a root index left at
// 0 shows up in the comparisons.
constexpr uint16_t kSkinnedBindingRootIndex = 7;
constexpr uint16_t kSkinnedBindingLowerIndex = 3;
constexpr uint16_t kSkinnedBindingUpperIndex = 4;

// Tests that need a path between Animator and renderer start from MakeAnimatedRig. The others
// build the cylinder rig themselves and make its root the Animator, so the two members below stay
// null there.
class SkinnedBindingTestFixture : public SkinnedSkinningTestFixture
{
protected:
    void SetUp() override { SetUpSkinning({"direct", -1, 0}); }

    // "Animator" / "Body" / "Root" (the renderer, no bone Transforms), the module knowing the
    // skeleton by the mesh's bone hashes and the renderer's path "Body/Root".
    SkinnedCylinderRig MakeAnimatedRig(RecordingSkinAnimationModule& module)
    {
        m_Animator = MakeSkinnedTestNode("Animator");
        m_Body = MakeSkinnedTestNode("Body", m_Animator);
        SkinnedCylinderRig rig = MakeSkinnedCylinderRig(false, false);
        // The rig is parented under "Body" before it is activated, so its path below the Animator
        // already reads "Body/Root" when the renderer enters the scene.
        rig.root->GetTransform()->SetParent(m_Body->GetTransform(), 0);
        rig.root->SetActive(true);
        m_Animator->Activate();
        EXPECT_TRUE(rig.renderer->IsInScene());
        module.SetAnimatorGameObject(m_Animator);
        // The path starts below the Animator, so the name "Animator" is not part of the hashed
        // text.
        module.MapHash(Crc32OfText("Body/Root"), kSkinnedBindingRootIndex);
        // The bone hashes come from the same path texts that MakeSkinnedCylinderMesh hashes into
        // the mesh, which lets both sides agree without any bone Transform.
        module.MapHash(Crc32OfText(kSkinnedCylinderBonePaths[0]), kSkinnedBindingLowerIndex);
        module.MapHash(Crc32OfText(kSkinnedCylinderBonePaths[1]), kSkinnedBindingUpperIndex);
        return rig;
    }

    GameObject* m_Animator = nullptr;
    GameObject* m_Body = nullptr;
};

// Copies the indices into a vector so that EXPECT_EQ can compare them with a literal list. The
// order is that of the mesh's bones.
std::vector<uint16_t> SkinnedBindingIndices(SkinnedMeshRenderer& renderer)
{
    const dynamic_array<uint16_t>& indices = renderer.GetBoneSkeletonIndices();
    return std::vector<uint16_t>(indices.begin(), indices.end());
}
} // namespace

TEST_F(SkinnedBindingTestFixture, BindsByTheCrcOfTheRelativePathAndARenameBreaksTheBinding)
{
    RecordingSkinAnimationModule module;
    SkinnedCylinderRig rig = MakeAnimatedRig(module);
    // With a root bone hash of 0 in the mesh, index 7 further down can only come from the hash of
    // the renderer's own path.
    ASSERT_EQ(rig.mesh->GetRootBoneNameHash(), 0u);
    EXPECT_EQ(rig.renderer->GetBoundAnimator(), m_Animator);
    EXPECT_EQ(SkinnedBindingIndices(*rig.renderer),
        (std::vector<uint16_t>{kSkinnedBindingLowerIndex, kSkinnedBindingUpperIndex}));
    SkinMeshInfo* info = rig.renderer->PrepareSkinMeshInfo(SkinnedMeshRenderer::kSkinPrepareKeepBuffer, nullptr);
    ASSERT_NE(info, nullptr);
    // The caller owns the prepared record and has to release it. The module's pose records are
    // read afterwards and do not depend on it.
    ReleaseSkinMeshInfo(info);
    const std::vector<RecordingSkinAnimationModule::PoseRecord> poses = module.GetPoseRecords();
    ASSERT_EQ(poses.size(), 1u);
    EXPECT_EQ(poses[0].animator, m_Animator);
    EXPECT_EQ(poses[0].rootSkeletonIndex, kSkinnedBindingRootIndex);
    EXPECT_EQ(poses[0].boneCount, 2);
    EXPECT_TRUE(poses[0].heldGeometry);

    // The Animator clears its bindings: the renderer lets go, and binds again on the next request.
    module.ClearBindings();
    // Asking for the indices is itself a request that binds again: the path is unchanged, so both
    // bones are found once more.
    EXPECT_TRUE(rig.renderer->GetBoneSkeletonIndices().size() == 2u);
    module.ClearBindings();
    // The binding was dropped just before, so the next request must look the path up afresh. It
    // now reads "Torso/Root", whose hash was never mapped.
    m_Body->SetName("Torso");
    EXPECT_EQ(rig.renderer->GetBoundAnimator(), nullptr);
    // Both bone hashes are still mapped, yet a failed root lookup must leave no partial list
    // behind.
    EXPECT_TRUE(rig.renderer->GetBoneSkeletonIndices().empty());
}

TEST_F(SkinnedBindingTestFixture, AnAnimatorOnTheRenderersOwnGameObjectGivesRootIndexZeroWithoutALookup)
{
    RecordingSkinAnimationModule module;
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig(false);
    // The renderer sits on the Animator itself, so there is no path to hash, and none is mapped
    // for the root.
    module.SetAnimatorGameObject(rig.root);
    module.MapHash(Crc32OfText(kSkinnedCylinderBonePaths[0]), kSkinnedBindingLowerIndex);
    module.MapHash(Crc32OfText(kSkinnedCylinderBonePaths[1]), kSkinnedBindingUpperIndex);
    EXPECT_EQ(rig.renderer->GetBoundAnimator(), rig.root);
    // The MapHash calls above only fill the module's table and are not counted. One counted
    // request covers both bones; a root lookup would make it two.
    EXPECT_EQ(module.GetMapCallCount(), 1) << "only the bones are mapped";
    SkinMeshInfo* info = rig.renderer->PrepareSkinMeshInfo(SkinnedMeshRenderer::kSkinPrepareKeepBuffer, nullptr);
    ASSERT_NE(info, nullptr);
    ReleaseSkinMeshInfo(info);
    ASSERT_EQ(module.GetPoseRecords().size(), 1u);
    EXPECT_EQ(module.GetPoseRecords()[0].rootSkeletonIndex, 0);
}

TEST_F(SkinnedBindingTestFixture, FailedBindingsLeaveTheRendererUnskinned)
{
    // Each row switches off one condition and keeps the others, so a failing row points to that
    // condition alone.
    struct BindingCase
    {
        const char* name;
        bool module;
        bool hashesMatchBindPoses;
        bool knownBone;
        // Also selects the expected outcome: true means a copy-only record, false means no record.
        // The row without a module keeps it true for that reason.
        bool poseJob;
        // Null means that the bind pose message must not appear in the log.
        const char* error;
    };
    const BindingCase cases[] = {
        {"no animation module", false, true, true, true, nullptr},
        {"hashes and bind poses differ", true, false, true, true, "Bones do not match bindpose."},
        {"a bone the skeleton lacks", true, true, false, true, nullptr},
        {"no pose job", true, true, true, false, nullptr},
    };
    for (const BindingCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        std::unique_ptr<RecordingSkinAnimationModule> module;
        if (row.module)
            module = std::make_unique<RecordingSkinAnimationModule>();
        SkinnedCylinderRig rig = MakeSkinnedCylinderRig(false);
        if (module != nullptr)
        {
            module->SetAnimatorGameObject(rig.root);
            module->SetHasPoseJob(row.poseJob);
            module->MapHash(Crc32OfText(kSkinnedCylinderBonePaths[0]), kSkinnedBindingLowerIndex);
            if (row.knownBone)
                module->MapHash(Crc32OfText(kSkinnedCylinderBonePaths[1]), kSkinnedBindingUpperIndex);
        }
        // Leaves one hash against two bind poses.
        if (!row.hashesMatchBindPoses)
            rig.mesh->GetBoneNameHashes().pop_back();
        // Capturing starts after the set-up, so just the messages logged from the preparation
        // onwards are checked.
        LogCapture log;
        SkinMeshInfo* info = rig.renderer->PrepareSkinMeshInfo(SkinnedMeshRenderer::kSkinPrepareKeepBuffer, nullptr);
        if (row.poseJob)
        {
            // Without bones to skin by, the record only copies the vertices.
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->boneCount, 0);
            EXPECT_EQ(info->skinMatrices, nullptr);
            ReleaseSkinMeshInfo(info);
        }
        else
        {
            EXPECT_EQ(info, nullptr) << "a binding without a pose job gives up";
        }
        if (row.error != nullptr)
        {
            EXPECT_TRUE(log.Contains(row.error));
        }
        else
        {
            EXPECT_FALSE(log.Contains("Bones do not match bindpose."));
        }
        if (module != nullptr)
        {
            // No row gets as far as a recorded pose, not even the one where both bones are known
            // and only the pose job is missing.
            EXPECT_TRUE(module->GetPoseRecords().empty());
        }
        // The module is destroyed at the end of this pass, so the renderer lets go of its binding
        // while the module still exists.
        rig.renderer->ClearAnimatorBinding();
    }
}

TEST_F(SkinnedBindingTestFixture, AnAnimatorThatGoesTakesTheBindingWithIt)
{
    RecordingSkinAnimationModule module;
    SkinnedCylinderRig rig = MakeAnimatedRig(module);
    ASSERT_EQ(rig.renderer->GetBoundAnimator(), m_Animator);
    // The event of a destroyed object reaches the renderer like the Animator's own clearing.
    m_Animator->InvokeEventCallbacks(kObjectEventWillDestroy);
    EXPECT_FALSE(m_Animator->HasAnyEventCallback());
    // Only the event was raised and the GameObject still exists, so the module must stop naming it
    // or the next request could bind to it again.
    module.SetAnimatorGameObject(nullptr);
    EXPECT_EQ(rig.renderer->GetBoundAnimator(), nullptr);
}

TEST_F(SkinnedBindingTestFixture, ThePoseJobsMatricesSkinTheMesh)
{
    RecordingSkinAnimationModule module;
    SkinnedCylinderRig rig = MakeAnimatedRig(module);
    Matrix4x4f matrices[2];
    MakeSkinnedCylinderBentMatrices(30.0f, matrices);
    // These matrices already contain the bind poses, and the same pair goes into the reference, so
    // the pose job's output has to reach the skinning unchanged.
    module.SetSkeletonMatrix(kSkinnedBindingLowerIndex, matrices[0].GetPtr());
    module.SetSkeletonMatrix(kSkinnedBindingUpperIndex, matrices[1].GetPtr());
    // Four bones per vertex, matching the 4 passed to SkinCylinderReference below.
    rig.renderer->SetQuality(4);
    SkinnedMeshRenderer* list[1] = {rig.renderer};
    SkinnedMeshRenderer::SkinRenderers(1, list, 1);
    ASSERT_NE(rig.renderer->GetSkinnedVertexBuffer(), nullptr);
    // The stride of 40 bytes is position 12, normal 12 and tangent 16.
    ExpectSkinnedVerticesNear(ReadSkinnedBuffer(rig.renderer->GetSkinnedVertexBuffer()->m_Buffer),
        SkinCylinderReference(rig.data, matrices, 4, 0.0f), 40);
    EXPECT_EQ(module.GetPoseRecords().size(), 1u);
}

TEST_F(SkinnedBindingTestFixture, ABoundRendererDestroyedWhileActiveLeavesNoCallbackOnTheAnimator)
{
    RecordingSkinAnimationModule module;
    SkinnedCylinderRig rig = MakeAnimatedRig(module);
    ASSERT_EQ(rig.renderer->GetBoundAnimator(), m_Animator);
    // Proves that binding registered a callback; without this the check after the destruction
    // would pass even if nothing had ever been registered.
    ASSERT_TRUE(m_Animator->HasAnyEventCallback());
    // Destroyed as a script's Destroy does it: no deactivation comes first.
    for (int32_t index = rig.root->GetComponentCount(); index-- > 0;)
        if (rig.root->GetComponentPtrAtIndex(index) == rig.renderer)
            rig.root->RemoveComponentAtIndex(index);
    // The component has been taken off its GameObject first, so the root keeps no pointer to the
    // destroyed renderer. The loop counts down because a removal shifts the components behind it.
    DestroyObjectInstance(rig.renderer);
    EXPECT_FALSE(m_Animator->HasAnyEventCallback());
    // The Animator clearing its bindings later reaches no freed renderer.
    module.ClearBindings();
}
