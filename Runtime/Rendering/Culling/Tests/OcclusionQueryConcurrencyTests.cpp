// Three views culled at once against baked occlusion, each with a six-job camera query, over
// frames between which portals open and close and one of the two baked scenes unloads (its static
// nodes become placeholders, its moving nodes wait for removal): every frame's visible lists must
// equal those of a run without workers, where each query is one job.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/Tests/OcclusionCullingTestView.h"
#include "Runtime/Rendering/Occlusion/OcclusionBackEnd.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingModule.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"

namespace
{
/// Four cells in a row along +z, 10 deep, joined by three doors; scene A bakes the objects of
/// cells 0 and 1, scene B those of cells 2 and 3.
constexpr int32_t kOcclusionQueryJobCells = 4;
// With 48 objects in each of four cells there are 192 static nodes: slots 0 to 95 belong to scene
// A and 96 to 191 to scene B.
constexpr int32_t kOcclusionQueryJobObjectsPerCell = 48;
constexpr int32_t kOcclusionQueryJobDynamicNodes = 600;
constexpr int32_t kOcclusionQueryJobFrames = 12;
constexpr int32_t kOcclusionQueryJobUnloadFrame = 6;
constexpr int32_t kOcclusionQueryJobWorkers = 7;
// Depths -8 and -3 lie in cell 0 and depth 4 in cell 1, so each camera stands in a cell of the
// scene that stays loaded. The view loops index this array up to kOcclusionQueryJobViews, so the
// two must change together.
const Vector3f kOcclusionQueryJobEyes[] = {Vector3f(0, 0, -8), Vector3f(2, 1, -3), Vector3f(-3, 0, 4)};
constexpr int32_t kOcclusionQueryJobViews = 3;

/// Visible lists per frame, view and list.
using OcclusionQueryJobRun = std::vector<std::vector<int32_t>>;

// SetUp bakes and loads one random scene, and Run plays the same frames over it with or without
// workers. Run puts the nodes back when it ends, so two runs in one test start from equal input
// and their lists can be compared one by one.
class OcclusionQueryConcurrency : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        InitializeOcclusionCullingModule();
        m_Renderer = MakeRendererInScene("Baked");
        // The fixed seed makes a failure repeatable: each fixture built by the same binary gets
        // the same scene.
        std::mt19937 random(94);
        std::uniform_real_distribution<float> across(-8.5f, 8.5f);
        // With a half size of 0.4, depths from 0.8 to 9.2 keep each static box between 0.4 and 9.6
        // of its 10-deep cell, so none reaches into a doorway or a neighbouring cell.
        std::uniform_real_distribution<float> deep(0.8f, 9.2f);
        OcclusionBakeInput input;
        for (int32_t cell = 0; cell < kOcclusionQueryJobCells; ++cell)
        {
            const float z = -10.0f + 10.0f * float(cell);
            input.cells.push_back({Vector3f(-10, -10, z), Vector3f(10, 10, z + 10)});
            for (int32_t i = 0; i < kOcclusionQueryJobObjectsPerCell; ++i)
            {
                const Vector3f center(across(random), across(random) * 0.5f, z + deep(random));
                // The baked user index equals the static slot that AddNode fills below, because
                // both lists grow by one per pass. An object added to only one of them would shift
                // the visibility of those after it.
                const uint32_t userIndex = uint32_t(input.objects.size());
                input.objects.push_back({OcclusionTestBox(center.x, center.y, center.z, 0.4f), userIndex});
                AddNode(kSceneNodeListStatic, center, true);
            }
        }
        const float doorX[] = {0.0f, 3.0f, -2.0f};
        for (int32_t door = 0; door < kOcclusionQueryJobCells - 1; ++door)
        {
            const float z = 10.0f * float(door);
            // Each door is a box 2 wide, 2 high and 0.2 deep around the wall between two cells.
            // Its user index follows those of the objects, giving 192, 193 and 194.
            input.portals.push_back({{Vector3f(doorX[door] - 1.0f, -1.0f, z - 0.1f), Vector3f(doorX[door] + 1.0f, 1.0f, z + 0.1f)},
                door, door + 1, uint32_t(input.objects.size()) + uint32_t(door)});
        }
        input.cellsPerCluster = 2;
        // Depths run from about -5.7 to 29, so moving nodes lie in the cells of both scenes. Every
        // fifth one refuses occlusion, which puts both kinds in the same list.
        for (int32_t i = 0; i < kOcclusionQueryJobDynamicNodes; ++i)
            AddNode(kSceneNodeListDynamic, Vector3f(across(random), across(random) * 0.5f, -9.0f + 38.0f * deep(random) / 9.2f),
                i % 5 != 0);
        const std::vector<uint8_t> blob = BakeOcclusionData(input);
        m_Data = GetOcclusionCullingInterface().LoadOcclusionData(blob.data(), int32_t(blob.size()));
        ASSERT_NE(m_Data, nullptr);
        m_PortalState = AllocateOcclusionPortalState(GetOcclusionPortalCount(m_Data));
        ASSERT_NE(m_PortalState, nullptr);
        // Taken last, so that what SetUp itself allocated is part of the baseline each frame is
        // compared with.
        m_TempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    }
    void TearDown() override
    {
        FreeMemory(m_PortalState, kMemCulling);
        GetOcclusionCullingInterface().UnloadOcclusionData(m_Data);
        CleanupOcclusionCullingModule();
        RendererTest::TearDown();
    }

    void AddNode(int32_t list, const Vector3f& center, bool allowOcclusion)
    {
        m_Lists.Add(list, m_Renderer, center, 0.4f, allowOcclusion);
    }

    // What the registry leaves of scene B: placeholders in its static slots, its moving nodes
    // queued for removal.
    void UnloadSceneB()
    {
        // The slots from 96 on are emptied but not erased, because erasing would break the match
        // between slot and baked user index.
        const size_t firstB = size_t(kOcclusionQueryJobObjectsPerCell) * 2;
        for (size_t i = firstB; i < m_Lists.nodes[kSceneNodeListStatic].size(); ++i)
            m_Lists.nodes[kSceneNodeListStatic][i].m_Renderer = nullptr;
        for (size_t i = 0; i < m_Lists.nodes[kSceneNodeListDynamic].size(); ++i)
        {
            // Depth 10 is the wall between cells 1 and 2, where scene B begins.
            if (m_Lists.bounds[kSceneNodeListDynamic][i].m_Center.z > 10.0f)
                m_Lists.nodes[kSceneNodeListDynamic][i].SetPendingRemoval(true);
        }
    }

    void FillView(CullResults& results, const Vector3f& eye)
    {
        FillOcclusionCullingTestView(results, eye, m_Data, m_PortalState, m_Lists);
    }

    /// Every frame: the three views scheduled together, then waited for; portals and the scene
    /// change between frames, on the main thread, as the engine changes them.
    OcclusionQueryJobRun Run(int32_t workers)
    {
        // UnloadSceneB changes the nodes but not the bounds, so a copy of the nodes is enough to
        // undo it for the next run.
        const std::vector<CullingNode> nodes[2] = {m_Lists.nodes[0], m_Lists.nodes[1]};
        if (workers > 0)
            CreateJobQueue("OcclusionQuery Test Jobs", "OcclusionQuery Worker", workers);
        OcclusionQueryJobRun run;
        for (int32_t frame = 0; frame < kOcclusionQueryJobFrames; ++frame)
        {
            if (frame == kOcclusionQueryJobUnloadFrame)
                UnloadSceneB();
            // One door of the three is closed in each frame: door 0 in frame 0, door 2 in frame 1,
            // door 1 in frame 2, then again from door 0.
            for (int32_t door = 0; door < kOcclusionQueryJobCells - 1; ++door)
                GetOcclusionCullingInterface().SetPortalOpen(m_Data, m_PortalState, door, ((frame + door) % 3) != 0);
            std::unique_ptr<CullResults> views[kOcclusionQueryJobViews];
            for (int32_t v = 0; v < kOcclusionQueryJobViews; ++v)
            {
                views[v] = std::make_unique<CullResults>();
                FillView(*views[v], kOcclusionQueryJobEyes[v]);
                // The queries of the three views are scheduled before any node culling, so that
                // they can overlap with each other.
                ScheduleOcclusionQuery(*views[v], views[v]->m_Parameters, views[v]->m_Output);
            }
            for (int32_t v = 0; v < kOcclusionQueryJobViews; ++v)
                ScheduleSceneNodeCulling(*views[v], views[v]->m_Parameters, views[v]->m_Output);
            for (int32_t v = 0; v < kOcclusionQueryJobViews; ++v)
            {
                // Both fences must be passed before the output is read and the results are
                // destroyed, since jobs may still be using them until then.
                SyncFence(views[v]->m_SceneCullingFence);
                SyncFence(views[v]->m_OcclusionFence);
                EXPECT_NE(views[v]->m_Output.m_UseOcclusion, 0) << "frame " << frame << ", view " << v;
                for (int32_t list = 0; list < 2; ++list)
                {
                    const IndexList& visible = views[v]->m_Output.m_Visible[list];
                    // The indices are copied because the results go away at the end of this pass.
                    // Lists are stored by frame, then view, then list, at frame * 6 + view * 2 +
                    // list.
                    run.emplace_back(visible.m_Indices, visible.m_Indices + visible.m_Size);
                }
                views[v].reset();
            }
            EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobBytes) << "per-frame memory left, frame " << frame;
        }
        if (workers > 0)
            DestroyJobQueue();
        m_Lists.nodes[0] = nodes[0];
        m_Lists.nodes[1] = nodes[1];
        return run;
    }

    const void* m_Data = nullptr;
    uint32_t* m_PortalState = nullptr;
    SceneTestRenderer* m_Renderer = nullptr;
    OcclusionCullingTestLists m_Lists;
    int64_t m_TempJobBytes = 0;
};
} // namespace

TEST_F(OcclusionQueryConcurrency, SixJobQueriesOfThreeViewsMatchTheSerialRunAcrossPortalChangesAndAnUnload)
{
    const OcclusionQueryJobRun serial = Run(0);
    const OcclusionQueryJobRun split = Run(kOcclusionQueryJobWorkers);
    ASSERT_EQ(split.size(), serial.size());
    for (size_t i = 0; i < serial.size(); ++i)
    {
        // The storing order of Run taken apart again: i = 17 gives frame 17 / 6 = 2, view 8 % 3 =
        // 2 and list 1.
        const size_t frame = i / (2 * kOcclusionQueryJobViews);
        const size_t view = i / 2 % kOcclusionQueryJobViews;
        EXPECT_EQ(split[i], serial[i]) << "frame " << frame << ", view " << view << ", list " << i % 2;
    }
    // The run means something: doors and the unload change what the first view sees, and it
    // never sees all of the static scene.
    const size_t staticCount = m_Lists.nodes[kSceneNodeListStatic].size();
    size_t fewest = staticCount;
    size_t most = 0;
    for (size_t frame = 0; frame < size_t(kOcclusionQueryJobFrames); ++frame)
    {
        // This offset picks view 0 and list 0 of the frame, which is compared with the static
        // count below.
        const size_t seen = serial[frame * 2 * kOcclusionQueryJobViews].size();
        fewest = std::min(fewest, seen);
        most = std::max(most, seen);
    }
    EXPECT_LT(fewest, most);
    EXPECT_GT(fewest, 0u);
    EXPECT_LT(most, staticCount);
    // The last frame is 11, so its first list is number 66. Scene B has been gone since frame 6,
    // and only slots below 96 may still appear.
    const size_t lastFrame = size_t(kOcclusionQueryJobFrames - 1) * 2 * kOcclusionQueryJobViews;
    for (const int32_t index : serial[lastFrame])
        EXPECT_LT(index, 2 * kOcclusionQueryJobObjectsPerCell) << "an unloaded scene's object stays visible";
}
