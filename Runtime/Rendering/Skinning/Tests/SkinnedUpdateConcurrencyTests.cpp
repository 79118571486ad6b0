/*
 * Stresses the skinned renderer update with 1000 renderers of 60 bones each, all sharing one mesh.
 * The fixture makes sure a job queue exists, then the test builds the skeletons and runs one
 * update before touching them. Each of four frames then edits transforms on the main thread, runs
 * the next update and checks bounds and update records. Edits and updates strictly alternate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedUpdateTestFixture.h"

namespace
{
constexpr int32_t kSkinnedConcurrencyRenderers = 1000;
constexpr int32_t kSkinnedConcurrencyBones = 60;
constexpr int32_t kSkinnedConcurrencyFrames = 4;

// One renderer's skeleton: a four-way tree of bones under its root (bone 0 on the root).
struct SkinnedConcurrencyRig
{
    Transform* root = nullptr;
    // Indexed by bone number; a destroyed bone leaves a null entry, so the other indices stay
    // valid.
    std::vector<Transform*> bones;
    SkinnedMeshRenderer* renderer = nullptr;
};

class SkinnedUpdateConcurrency : public SkinnedUpdateTestFixture
{
protected:
    // Seven workers are started only when no queue exists yet; an existing queue is used with
    // whatever workers it has.
    void SetUp() override
    {
        SkinnedUpdateTestFixture::SetUp();
        m_OwnQueue = !IsJobQueueCreated();
        if (m_OwnQueue)
            CreateJobQueue("SkinnedConcurrencyJobs", "SkinnedConcurrencyWorker", 7);
    }
    void TearDown() override
    {
        if (m_OwnQueue)
            DestroyJobQueue();
        SkinnedUpdateTestFixture::TearDown();
    }
    // True only if SetUp created the queue, so TearDown leaves one made elsewhere running.
    bool m_OwnQueue = false;
};

bool IsSkinnedConcurrencyBoxFinite(const AABB& box)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!std::isfinite(box.m_Center[axis]) || !std::isfinite(box.m_Extent[axis]))
            return false;
    return true;
}
} // namespace

// The update jobs run on seven workers while, between updates, the main thread moves, re-parents
// and destroys bones; every renderer keeps finite bounds and the records follow the edits.
TEST_F(SkinnedUpdateConcurrency, ManyRenderersUpdateOnWorkersWhileBonesMoveReparentAndDie)
{
    Mesh& mesh = *MakeMesh();
    MakeSkinnedUpdateBoneMesh(mesh, kSkinnedConcurrencyBones);
    std::vector<SkinnedConcurrencyRig> rigs(kSkinnedConcurrencyRenderers);
    for (int32_t r = 0; r < kSkinnedConcurrencyRenderers; ++r)
    {
        SkinnedConcurrencyRig& rig = rigs[static_cast<size_t>(r)];
        rig.root = &MakeTransform(nullptr, Vector3f(float(r % 40), 0.0f, float(r / 40)));
        for (int32_t b = 0; b < kSkinnedConcurrencyBones; ++b)
        {
            // Bones 1 to 4 hang under bone 0, 5 to 8 under bone 1, and so on; a parent's index is
            // always lower, so it is already in the list.
            Transform* parent = b == 0 ? rig.root : rig.bones[static_cast<size_t>((b - 1) / 4)];
            rig.bones.push_back(&MakeTransform(parent, Vector3f(0.0f, 0.25f, 0.0f)));
        }
        rig.renderer = &MakeSkinnedRenderer(rig.root, rig.bones, &mesh);
        // Bone boxes on every other renderer, root bones and visibility on others.
        rig.renderer->SetUpdateWhenOffscreen(r % 2 == 0);
        // Steps 2, 3 and 5 share no factor, so every mix of the three settings occurs: r = 0 has
        // all of them, r = 1 none.
        if (r % 3 == 0)
            rig.renderer->SetRootBone(rig.root);
        if (r % 5 == 0)
            rig.renderer->BecameVisible();
    }
    RunRendererUpdate(true);

    // Leaves of the four-way tree (no children): indices past the last parent.
    const int32_t firstLeaf = (kSkinnedConcurrencyBones - 2) / 4 + 1;
    for (int32_t frame = 0; frame < kSkinnedConcurrencyFrames; ++frame)
    {
        SCOPED_TRACE(frame);
        for (int32_t r = 0; r < kSkinnedConcurrencyRenderers; ++r)
        {
            SkinnedConcurrencyRig& rig = rigs[static_cast<size_t>(r)];
            const float angle = 0.05f * float(frame + r);
            // Turns one of bone 0's four children, which carries its whole subtree along; sine and
            // cosine of one angle keep the quaternion at unit length.
            rig.bones[static_cast<size_t>(1 + r % 4)]->SetLocalRotation(
                Quaternionf(0.0f, 0.0f, std::sin(angle), std::cos(angle)));
            if (r % 7 == frame)
                rig.root->SetLocalPosition(Vector3f(float(r % 40), float(frame), float(r / 40)));
            // Moves on by one leaf per frame: r = 13 takes bone 28 in frame 0 and 29 in frame 1.
            const size_t leaf = static_cast<size_t>(firstLeaf + (r + frame) % (kSkinnedConcurrencyBones - firstLeaf));
            if (r % 11 == frame && rig.bones[leaf] != nullptr)
            {
                // The new parent is one of bones 0 to 3, never a leaf, so a leaf destroyed below
                // has no child bones to take with it.
                ASSERT_TRUE(rig.bones[leaf]->SetParent(rig.bones[static_cast<size_t>(frame % firstLeaf)], 0));
            }
            else if (r % 13 == frame && rig.bones[leaf] != nullptr)
            {
                GameObject& dying = *rig.bones[leaf]->GetGameObjectPtr();
                DestroyGameObject(dying);
                Forget(dying);
                rig.bones[leaf] = nullptr;
            }
        }
        RunRendererUpdate(true);
        int32_t withRecord = 0;
        for (const SkinnedConcurrencyRig& rig : rigs)
        {
            const RendererData& data = rig.renderer->GetRendererData();
            ASSERT_TRUE(IsSkinnedConcurrencyBoxFinite(data.m_WorldBounds));
            ASSERT_TRUE(IsSkinnedConcurrencyBoxFinite(data.m_LocalBounds));
            if (SkinnedMeshUpdateSystem::GetRecord(rig.renderer->GetUpdateSlot().m_Index) != nullptr)
                ++withRecord;
        }
        EXPECT_EQ(withRecord, kSkinnedConcurrencyRenderers) << "every edited record is rebuilt at the next update";
    }
}
