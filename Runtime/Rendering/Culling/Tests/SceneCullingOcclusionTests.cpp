// Scene culling of a view with baked occlusion, on the project's back end and a baked room: the
// one-job and six-job camera queries merged into the static list, the node tests over the query's
// objects, the occlusion buffer test of the other lists (with the nodes exempt from it) and the
// fall-back to the planes when the query cannot be completed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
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
/// The room's camera in the outer cell, looking through the door; one outside every cell.
const Vector3f kSceneOcclusionEye(0.0f, 0.0f, -5.0f);
const Vector3f kSceneOcclusionEyeOutside(0.0f, 0.0f, -15.0f);
constexpr int32_t kSceneOcclusionWorkerCounts[] = {0, 7};

struct SceneOcclusionCullResult
{
    std::vector<int32_t> visible[kSceneNodeListCount];
    bool useOcclusion = false;
};

class SceneCullingOcclusionConcurrency : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        ASSERT_TRUE(m_Room.Load());
        m_Data = m_Room.data;
        m_PortalState = m_Room.portalState;
        m_Renderer = MakeRendererInScene("Occludable");
        // One static node per baked object, over the object's box.
        for (const OcclusionBakeObject& object : OcclusionTestRoomInput().objects)
            AddNode(kSceneNodeListStatic, (object.box.min + object.box.max) * 0.5f, true);
        m_TempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    }
    void TearDown() override
    {
        m_Room.Unload();
        RendererTest::TearDown();
    }

    /// A node of half size 0.5 at `center`.
    void AddNode(int32_t list, const Vector3f& center, bool allowOcclusion)
    {
        m_Lists.Add(list, m_Renderer, center, 0.5f, allowOcclusion);
    }

    /// Culls the lists from `eye` as camera culling does: the occlusion query first, then the node
    /// culling after it.
    SceneOcclusionCullResult Cull(const Vector3f& eye, int32_t workers, uint32_t layerMask = 0xFFFFFFFFu)
    {
        if (workers > 0)
            CreateJobQueue("SceneOcclusion Test Jobs", "SceneOcclusion Worker", workers);
        SceneOcclusionCullResult result;
        {
            CullResults results;
            FillOcclusionCullingTestView(results, eye, m_Data, m_PortalState, m_Lists, layerMask);
            ScheduleOcclusionQuery(results, results.m_Parameters, results.m_Output);
            ScheduleSceneNodeCulling(results, results.m_Parameters, results.m_Output);
            SyncFence(results.m_SceneCullingFence);
            SyncFence(results.m_OcclusionFence);
            for (int32_t list = 0; list < kSceneNodeListCount; ++list)
            {
                const IndexList& visible = results.m_Output.m_Visible[list];
                result.visible[list].assign(visible.m_Indices, visible.m_Indices + visible.m_Size);
            }
            result.useOcclusion = results.m_Output.m_UseOcclusion != 0;
        }
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobBytes) << "per-frame memory left by the view";
        if (workers > 0)
            DestroyJobQueue();
        return result;
    }

    OcclusionTestRoomData m_Room;
    const void* m_Data = nullptr;
    uint32_t* m_PortalState = nullptr;
    SceneTestRenderer* m_Renderer = nullptr;
    OcclusionCullingTestLists m_Lists;
    int64_t m_TempJobBytes = 0;
};

/// The project's back end, except that one chosen visibility object cannot be made and one chosen
/// job's share of the camera query fails; counts what the scheduling makes, splits and frees.
class SceneOcclusionFlakyBackEnd final : public OcclusionCullingInterface
{
public:
    explicit SceneOcclusionFlakyBackEnd(OcclusionCullingInterface& real)
        : m_Real(real)
    {
    }
    bool IsModulePresent() const override { return true; }
    int32_t GetObjectCount(const void* data) const override { return m_Real.GetObjectCount(data); }
    const void* GetOcclusionBuffer(const void* visibility) const override { return m_Real.GetOcclusionBuffer(visibility); }
    void* CreateVisibility(const void* data, int32_t* objectBuffer, MemLabelIdentifier label) override
    {
        if (++m_Created == m_FailCreate)
            return nullptr;
        void* visibility = m_Real.CreateVisibility(data, objectBuffer, label);
        if (objectBuffer == nullptr && visibility != nullptr)
            ++m_OwnBuffers;
        return visibility;
    }
    void DestroyVisibility(void* visibility, bool freeObjectBuffer, MemLabelIdentifier label) override
    {
        if (visibility != nullptr && freeObjectBuffer)
            --m_OwnBuffers;
        m_Real.DestroyVisibility(visibility, freeObjectBuffer, label);
    }
    void MergeVisibility(CullingOutput& output, const void* data, void* const* visibilities, int32_t count) override
    {
        m_Real.MergeVisibility(output, data, visibilities, count);
    }
    bool QueryCameraVisibility(void* visibility, const CullingParameters& parameters, int32_t flags, int32_t jobIndex,
        int32_t jobCount) override
    {
        m_JobCount.store(jobCount);
        const bool failed = m_Real.QueryCameraVisibility(visibility, parameters, flags, jobIndex, jobCount);
        return failed || jobIndex == m_FailJob;
    }
    void TestBoundsVisibility(const AABB* bounds, const void* occlusionBuffer, int32_t* indices,
        int32_t& count) const override
    {
        m_Real.TestBoundsVisibility(bounds, occlusionBuffer, indices, count);
    }

    OcclusionCullingInterface& m_Real;
    /// The n-th visibility object asked for (from 1; the view's own is the first) is refused.
    int32_t m_FailCreate = 0;
    int32_t m_FailJob = -1;
    int32_t m_Created = 0;
    /// Visibility objects made with a buffer of their own and not yet freed with it.
    int32_t m_OwnBuffers = 0;
    std::atomic<int32_t> m_JobCount{0};
};

struct SceneOcclusionStaticCase
{
    const char* name;
    Vector3f eye;
    bool doorOpen;
    /// How many of the three static nodes the list holds (the query still knows all objects).
    size_t staticCount;
    uint32_t layerMask;
    std::vector<int32_t> expected;
    bool useOcclusion;
};
} // namespace

TEST_F(SceneCullingOcclusionConcurrency, TheStaticListHoldsTheQuerysObjectsThatPassTheNodeTestsOnEveryWorkerCount)
{
    // Object 0 stands behind the door, 1 in the room beside it, 2 in the camera's own cell; node 2
    // is on layer 5 in the masked case.
    const SceneOcclusionStaticCase cases[] = {
        {"through the open door", kSceneOcclusionEye, true, 3, 0xFFFFFFFFu, {0, 2}, true},
        {"the door closed hides the room", kSceneOcclusionEye, false, 3, 0xFFFFFFFFu, {2}, true},
        {"a layer outside the mask", kSceneOcclusionEye, true, 3, ~(1u << 5), {0}, true},
        {"objects past the static list", kSceneOcclusionEye, true, 2, 0xFFFFFFFFu, {0}, true},
        {"no static nodes at all", kSceneOcclusionEye, true, 0, 0xFFFFFFFFu, {}, true},
        {"a camera in no cell culls by the planes", kSceneOcclusionEyeOutside, false, 3, 0xFFFFFFFFu, {0, 1, 2}, false},
    };
    m_Lists.nodes[kSceneNodeListStatic][2].m_Layer = 5;
    const std::vector<CullingNode> nodes = m_Lists.nodes[kSceneNodeListStatic];
    const std::vector<AABB> bounds = m_Lists.bounds[kSceneNodeListStatic];
    for (const SceneOcclusionStaticCase& row : cases)
    {
        GetOcclusionCullingInterface().SetPortalOpen(m_Data, m_PortalState, 0, row.doorOpen);
        m_Lists.nodes[kSceneNodeListStatic].assign(nodes.begin(), nodes.begin() + std::ptrdiff_t(row.staticCount));
        m_Lists.bounds[kSceneNodeListStatic].assign(bounds.begin(), bounds.begin() + std::ptrdiff_t(row.staticCount));
        for (const int32_t workers : kSceneOcclusionWorkerCounts)
        {
            SCOPED_TRACE(testing::Message() << row.name << ", " << workers << " workers");
            const SceneOcclusionCullResult result = Cull(row.eye, workers, row.layerMask);
            EXPECT_EQ(result.visible[kSceneNodeListStatic], row.expected);
            EXPECT_EQ(result.useOcclusion, row.useOcclusion);
        }
    }
}

TEST_F(SceneCullingOcclusionConcurrency, OtherListsMeetThePlanesAndThenTheOcclusionBufferUnlessExemptInAscendingOrder)
{
    // 0 behind the door (seen), 1 in the room beside it (hidden), 2 there too but exempt from
    // occlusion, 3 behind the camera and exempt (the planes still cull it), 4 in the camera's cell.
    AddNode(kSceneNodeListDynamic, Vector3f(0, 0, 7), true);
    AddNode(kSceneNodeListDynamic, Vector3f(-8, 0, 5), true);
    AddNode(kSceneNodeListDynamic, Vector3f(-8, 0, 6), false);
    AddNode(kSceneNodeListDynamic, Vector3f(0, 0, -20), false);
    AddNode(kSceneNodeListDynamic, Vector3f(-2, 0, -2), true);
    std::vector<int32_t> expected = {0, 2, 4};
    // Enough hidden nodes, alternately exempt, for several ranges and more set-aside nodes than a
    // range keeps on its stack.
    for (int32_t i = 0; i < 1400; ++i)
    {
        const bool exempt = i % 2 == 0;
        AddNode(kSceneNodeListDynamic, Vector3f(-8, 0, 4 + 0.001f * float(i)), !exempt);
        if (exempt)
            expected.push_back(5 + i);
    }
    AddNode(kSceneNodeListIntermediate, Vector3f(8, 0, 5), true);
    AddNode(kSceneNodeListIntermediate, Vector3f(1, 0, 3), true);

    for (const int32_t workers : kSceneOcclusionWorkerCounts)
    {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        SceneOcclusionCullResult result = Cull(kSceneOcclusionEye, workers);
        ASSERT_TRUE(result.useOcclusion);
        EXPECT_EQ(result.visible[kSceneNodeListDynamic], expected);
        EXPECT_EQ(result.visible[kSceneNodeListIntermediate], std::vector<int32_t>({1}));

        // Without a completed query every node in the frustum is visible.
        result = Cull(kSceneOcclusionEyeOutside, workers);
        ASSERT_FALSE(result.useOcclusion);
        EXPECT_EQ(result.visible[kSceneNodeListDynamic].size(), m_Lists.nodes[kSceneNodeListDynamic].size() - 1);
        EXPECT_EQ(result.visible[kSceneNodeListIntermediate], std::vector<int32_t>({0, 1}));
    }
}

TEST_F(SceneCullingOcclusionConcurrency, AViewWithoutDataOrVisibilityClearsItsOcclusionAndCullsByPlanes)
{
    CullResults results;
    results.m_Output.m_UseOcclusion = 1;
    ScheduleOcclusionQuery(results, results.m_Parameters, results.m_Output);
    EXPECT_EQ(results.m_Output.m_UseOcclusion, 0);
    EXPECT_TRUE(results.m_OcclusionFence.IsEmpty());
}

TEST_F(SceneCullingOcclusionConcurrency, AnExtraVisibilityThatCannotBeMadeOrAFailedJobLeavesNothingBehind)
{
    struct Row
    {
        const char* name;
        int32_t failCreate;
        int32_t failJob;
        int32_t jobCount;
        std::vector<int32_t> expected;
        bool useOcclusion;
    };
    // Object 0 behind the open door and 2 in the camera's cell are seen; 1 only by the planes.
    const Row rows[] = {
        {"every part made", 0, -1, 6, {0, 2}, true},
        {"the first extra refused", 2, -1, 1, {0, 2}, true},
        {"the fourth extra refused after three were made", 5, -1, 1, {0, 2}, true},
        {"one of six parts fails", 0, 3, 6, {0, 1, 2}, false},
        {"the only part fails", 3, 0, 1, {0, 1, 2}, false},
    };
    GetOcclusionCullingInterface().SetPortalOpen(m_Data, m_PortalState, 0, true);
    OcclusionCullingInterface& real = GetOcclusionCullingInterface();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SceneOcclusionFlakyBackEnd flaky(real);
        flaky.m_FailCreate = row.failCreate;
        flaky.m_FailJob = row.failJob;
        SetOcclusionCullingInterface(&flaky);
        const SceneOcclusionCullResult result = Cull(kSceneOcclusionEye, 7);
        SetOcclusionCullingInterface(&real);
        EXPECT_EQ(flaky.m_JobCount.load(), row.jobCount);
        EXPECT_EQ(result.visible[kSceneNodeListStatic], row.expected);
        EXPECT_EQ(result.useOcclusion, row.useOcclusion);
        EXPECT_EQ(flaky.m_OwnBuffers, 0) << "every extra visibility object is freed with its buffer";
    }
}
