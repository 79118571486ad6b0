/*
 * Checks how LODGroup components keep the global LOD manager's records and their renderers'
 * culling nodes up to date. MakeGroup builds a parent with one child renderer per level and
 * appends the component, after which the tests change transforms, settings or the enabled state
 * and read the record back by the component's current index. Transform changes are read after
 * UpdateChangedTransforms, while removals and setting changes are expected to show at once.
 * Because the manager is global, SetUp demands that it holds nothing but its dummy group. A
 * derived fixture repeats the work with a job queue running.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/LODManagerTestClock.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"

namespace
{
// LODGroup components on active GameObjects, registered with the global manager, each level one
// renderer on a child object.
class LODManagerComponentTest : public RendererTest
{
protected:
    // The index expectations below count from an empty manager, whose only entry is the dummy
    // group at index 0, so leftovers are reported here and not as a puzzling mismatch later.
    void SetUp() override
    {
        RendererTest::SetUp();
        ASSERT_NE(GetLODGroupManager(), nullptr);
        ASSERT_EQ(GetLODGroupManager()->GetGroupCount(), 1u) << "another test left groups behind";
    }

    // Plain pointers to objects made by the fixture's helpers; renderers[i] is the single renderer
    // of level i.
    struct Group
    {
        LODGroup* group;
        std::vector<SceneTestRenderer*> renderers;
    };

    Group MakeGroup(const char* name, const Vector3f& position, std::initializer_list<float> heights)
    {
        // The renderers are created before the component because a level names its renderer by
        // instance ID. The levels are set before the component is appended to the already active
        // root, so it joins the manager with its final levels.
        Group made{};
        GameObject* root = MakeNode(name);
        root->GetTransform()->SetPosition(position);
        root->Activate();
        std::vector<LOD> lods;
        for (const float height : heights)
        {
            GameObject* child = MakeNode("Level", root);
            child->Activate();
            SceneTestRenderer* renderer = AddRenderer(*child);
            made.renderers.push_back(renderer);
            LOD lod;
            lod.screenRelativeHeight = height;
            lod.renderers.push_back(renderer->GetInstanceID());
            lods.push_back(lod);
        }
        made.group = Make<LODGroup>();
        made.group->Reset();
        made.group->PostReset();
        made.group->SetLODs(lods.data(), static_cast<int32_t>(lods.size()));
        root->AppendComponent(*made.group);
        return made;
    }

    static const CullingNode& NodeOf(const Renderer& renderer)
    {
        // Looks the node up through the renderer's current scene handle on each call, so the
        // renderer must be registered in the scene.
        return GetRendererRegistry().GetNodes()[size_t(renderer.GetSceneHandle())];
    }

    LODManagerTestClock m_Clock{30.0};
};

TEST_F(LODManagerComponentTest, AGroupsRecordFollowsItsTransformsMovesAndScales)
{
    LODGroupManager& manager = *GetLODGroupManager();
    // At world size 1 the level at height 0.25 ends at 1 / 0.25 = 4.
    const Group made = MakeGroup("Group", Vector3f(1.0f, 2.0f, 3.0f), {0.5f, 0.25f});
    const uint32_t index = made.group->GetLODGroupIndex();
    ASSERT_NE(index, 0u);
    EXPECT_EQ(manager.GetGroup(index).lodGroup, made.group);
    EXPECT_FLOAT_EQ(manager.GetGroup(index).worldReferencePoint.z, 3.0f);
    EXPECT_FLOAT_EQ(manager.GetGroup(index).lodDistance[1], 4.0f);

    // A move reaches the record through the position job, a scale rebuilds it.
    made.group->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(-5.0f, 0.0f, 9.0f));
    manager.UpdateChangedTransforms();
    EXPECT_FLOAT_EQ(manager.GetGroup(index).worldReferencePoint.x, -5.0f);
    EXPECT_FLOAT_EQ(manager.GetGroup(index).worldReferencePoint.z, 9.0f);
    // The world size is the largest scale component by magnitude: (1, -3, 2) gives 3, and the
    // second level then ends at 3 / 0.25 = 12.
    made.group->GetGameObjectPtr()->GetTransform()->SetLocalScale(Vector3f(1.0f, -3.0f, 2.0f));
    manager.UpdateChangedTransforms();
    EXPECT_FLOAT_EQ(manager.GetGroup(index).worldSize, 3.0f);
    EXPECT_FLOAT_EQ(manager.GetGroup(index).lodDistance[1], 12.0f);

    // Nothing changed: nothing is rewritten.
    manager.UpdateChangedTransforms();
    EXPECT_FLOAT_EQ(manager.GetGroup(index).worldReferencePoint.x, -5.0f);
}

TEST_F(LODManagerComponentTest, RemovingAGroupMovesTheLastOneAndRewritesItsRenderersNodes)
{
    LODGroupManager& manager = *GetLODGroupManager();
    const Group first = MakeGroup("First", Vector3f(0.0f, 0.0f, 0.0f), {0.5f, 0.25f});
    const Group last = MakeGroup("Last", Vector3f(0.0f, 0.0f, 30.0f), {0.5f, 0.25f, 0.1f});
    const uint32_t removed = first.group->GetLODGroupIndex();
    // The removal below only exercises a move if the two groups are neighbours and the second is
    // the last in the table.
    ASSERT_EQ(last.group->GetLODGroupIndex(), removed + 1);
    ASSERT_EQ(manager.GetGroupCount(), removed + 2);

    // Disabling takes the group out of the manager: its own index becomes 0 and the last record
    // drops into the gap.
    first.group->SetEnabled(false);
    EXPECT_EQ(first.group->GetLODGroupIndex(), 0u);
    EXPECT_EQ(last.group->GetLODGroupIndex(), removed);
    EXPECT_EQ(manager.GetGroupCount(), removed + 1);
    EXPECT_EQ(manager.GetGroup(removed).lodGroup, last.group);
    EXPECT_EQ(manager.GetGroup(removed).lodCount, 3);
    for (size_t level = 0; level < last.renderers.size(); ++level)
    {
        SCOPED_TRACE(level);
        // Only the group index changes in the moved group's nodes. The level bits stay 1, 2 and 4,
        // because the levels themselves did not move.
        EXPECT_EQ(NodeOf(*last.renderers[level]).GetLodGroupIndex(), removed);
        EXPECT_EQ(NodeOf(*last.renderers[level]).m_LodMask, 1u << level);
    }

    // The removed group's transform no longer reaches the manager.
    first.group->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(7.0f, 7.0f, 7.0f));
    // The disabled group's old index now belongs to the other group. If its transform were still
    // tied to that index, this move would overwrite z = 30 with 7.
    manager.UpdateChangedTransforms();
    EXPECT_FLOAT_EQ(manager.GetGroup(removed).worldReferencePoint.z, 30.0f);
}
TEST_F(LODManagerComponentTest, TheRecordTakesTheComponentsFadeSettingsAndOnlyABillboardEndsTheLevels)
{
    LODGroupManager& manager = *GetLODGroupManager();
    const Group made = MakeGroup("Group", Vector3f(0.0f, 0.0f, 0.0f), {0.5f, 0.25f, 0.125f});
    // Both setters run after the group has registered, so each has to reach the existing record.
    made.group->SetFadeMode(2);
    made.group->SetAnimateCrossFading(true);
    const LODGroupData& record = manager.GetGroup(made.group->GetLODGroupIndex());
    // Three meshes: only the last level fades (to culled); the others report their position.
    EXPECT_EQ(record.lodFade[0], kLODFadePositionBits);
    EXPECT_EQ(record.lodFade[1], kLODFadePositionBits);
    EXPECT_EQ(record.lodFade[2], kLODFadeAnimatedBits);

    // A last level whose single renderer cannot be found is no billboard either.
    LOD lods[3] = {made.group->GetLOD(0), made.group->GetLOD(1), made.group->GetLOD(2)};
    lods[2].renderers.clear();
    // The last level again has exactly one renderer entry, but the ID resolves to no object. A
    // count of one is therefore not enough to treat the level as a billboard.
    lods[2].renderers.push_back(987654);
    made.group->SetLODs(lods, 3);
    // The record is fetched again by index after SetLODs and not read through the older reference.
    const LODGroupData& rebuilt = manager.GetGroup(made.group->GetLODGroupIndex());
    EXPECT_EQ(rebuilt.lodFade[1], kLODFadePositionBits);
    EXPECT_EQ(rebuilt.lodFade[2], kLODFadeAnimatedBits);
}

// The position job runs on seven workers over many hierarchies while the main thread waits; between
// frames groups join, leave and move, and three cameras evaluate the result.
class LODManagerComponentConcurrency : public LODManagerComponentTest
{
protected:
    void SetUp() override
    {
        LODManagerComponentTest::SetUp();
        // The queue starts after the base fixture and stops before it, so no worker outlives the
        // objects it may read.
        CreateJobQueue("LOD Transform Test Jobs", "LOD Transform Worker", 7);
    }
    void TearDown() override
    {
        DestroyJobQueue();
        LODManagerComponentTest::TearDown();
    }
};

TEST_F(LODManagerComponentConcurrency, MovedGroupsOfManyHierarchiesReachTheirRecordsFromTheWorkers)
{
    LODGroupManager& manager = *GetLODGroupManager();
    std::vector<Group> groups;
    for (int i = 0; i < 48; ++i)
        groups.push_back(MakeGroup("Group", Vector3f(static_cast<float>(i), 0.0f, 0.0f), {0.5f, 0.2f}));
    for (int frame = 0; frame < 10; ++frame)
    {
        SCOPED_TRACE(frame);
        for (size_t i = 0; i < groups.size(); ++i)
        {
            // About a third of the groups rest in each frame and disabled ones are skipped, so the
            // job meets changed and unchanged transforms together.
            if (groups[i].group->GetLODGroupIndex() != 0 && (i + static_cast<size_t>(frame)) % 3 != 0)
                groups[i].group->GetGameObjectPtr()->GetTransform()->SetPosition(
                    Vector3f(static_cast<float>(i), static_cast<float>(frame), static_cast<float>(frame * 2)));
        }
        manager.UpdateChangedTransforms();
        for (const Group& made : groups)
        {
            const uint32_t index = made.group->GetLODGroupIndex();
            if (index == 0)
                continue;
            ASSERT_EQ(manager.GetGroup(index).lodGroup, made.group);
            // The component's own reference point is the expected value, so groups that did not
            // move this frame are checked as well.
            const Vector3f expected = made.group->GetWorldReferencePoint();
            EXPECT_EQ(manager.GetGroup(index).worldReferencePoint.y, expected.y);
            EXPECT_EQ(manager.GetGroup(index).worldReferencePoint.z, expected.z);
        }
        for (int32_t camera = 0; camera < 3; ++camera)
        {
            LODParameters parameters{};
            parameters.m_CameraPosition = Vector3f(static_cast<float>(camera * 20), 0.0f, -3.0f);
            parameters.m_FieldOfView = 60.0f;
            LODManagerTestClock::Now() += 0.01;
            // A table has to cover all groups present now, including the dummy, although the count
            // changed since the camera's previous evaluation.
            EXPECT_EQ(manager.GetCameraLODData(100 + camera, parameters, 0.01f).m_GroupCount, manager.GetGroupCount());
        }
        // One group leaves and one comes back, so the last group moves into a freed index.
        groups[static_cast<size_t>(frame) * 4].group->SetEnabled(false);
        // Frame f disables group 4f and enables group 3f. Frame 3 disables group 12 and frame 4
        // brings it back, whereas in frame 1 group 3 is still enabled and the call changes
        // nothing.
        groups[static_cast<size_t>(frame) * 3 % groups.size()].group->SetEnabled(true);
    }
    // The global manager outlives the test, so the records made for these invented camera IDs are
    // dropped by hand.
    for (int32_t camera = 0; camera < 3; ++camera)
        manager.RemoveCameraLODData(100 + camera);
}
} // namespace
