// The casters of a group of shadow draws: gathered once from the group's queue with each usable
// slot's shadow-caster pass (a material that disables it adds none, a static batch's slot past
// its range draws its last sub-mesh), split-culled for every split, and each split drawing its own
// casters through the batcher, here for a point light's faces, with 0 and 7 workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableShadowDrawing.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableShadowMatrices.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
// The log shared by both draw callbacks and the test body. It keeps growing until someone clears
// it, so each expectation clears it before drawing. Nothing locks it, so the callbacks must not
// run on two threads at once.
std::vector<std::string>& ShadowDrawsSeen()
{
    static std::vector<std::string> draws;
    return draws;
}

// Callback for a draw issued on its own. It logs node and sub-mesh as "node.subMesh", so node 3
// drawing sub-mesh 5 adds "3.5".
void RecordShadowCasterDraw(const RenderNode*, uint32_t nodeIndex, uint32_t, int32_t subMeshIndex)
{
    ShadowDrawsSeen().push_back(std::to_string(nodeIndex) + "." + std::to_string(subMeshIndex));
}

// Callback for a run of batched draws. It logs one entry per list element in the same format as
// the single draw, so the expected lists hold whichever way the batcher groups the draws.
void RecordShadowCasterRun(const RenderNode*, const RenderNodeList& list, uint32_t)
{
    for (uint32_t i = 0; i < list.m_Count; ++i)
        ShadowDrawsSeen().push_back(std::to_string(list.m_Entries[i].m_NodeIndex) + "." + std::to_string(list.m_Entries[i].m_SubMeshIndex));
}

// Makes the comparison independent of draw order, while duplicates stay, so a sub-mesh drawn twice
// must be expected twice. The list is taken by value and the log itself keeps its order.
std::vector<std::string> Sorted(std::vector<std::string> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

class ScriptableShadowDrawingConcurrency : public MaterialTestBase
{
protected:
    /// One group over two faces of a point light, its casters gathered, culled and drawn.
    void DrawPointLightFaces();
};
} // namespace

TEST_F(ScriptableShadowDrawingConcurrency, EachFaceDrawsTheCastersOfItsSideWithTheirShadowCasterPasses)
{
    // With 0 workers the test creates no job queue of its own; with 7 the same expectations must
    // hold for jobs spread over threads.
    for (int32_t workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Shadow Split Test Jobs", "Shadow Split Worker", workers);
        // Read after the queue exists and compared before it is destroyed, so what the queue
        // itself allocates or frees does not enter the balance.
        const int64_t jobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
        DrawPointLightFaces();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobBytes) << "the group and its records are given back";
        if (workers > 0)
            DestroyJobQueue();
    }
}

void ScriptableShadowDrawingConcurrency::DrawPointLightFaces()
{
    Shader& shader = LoadShader(kShaderFixtureShadowCaster);
    Material& casting = MakeMaterial(&shader);
    casting.EnsureSharedState();
    Material& disabled = MakeMaterial(&shader);
    // The pass is switched off before the shared state is ensured and acquired, so the state given
    // to node 2 is taken after the change.
    disabled.SetShaderPassEnabled(GetShaderTagID("SHADOWCASTER"), false);
    disabled.EnsureSharedState();
    // Both references are held until the end of the function, because the node material entries
    // store plain pointers to these states.
    MaterialSharedState* castingState = casting.AcquireSharedData();
    MaterialSharedState* disabledState = disabled.AcquireSharedData();

    // A point light at the origin; its faces +x (0) and -x (1).
    std::vector<ShadowSplitData> faces(2);
    GetCubeFaceCullingPlanes(0, Vector3f(0, 0, 0), faces[0]);
    GetCubeFaceCullingPlanes(1, Vector3f(0, 0, 0), faces[1]);
    // Planes facing inwards, 100 units from the origin on each side. Every node lies well inside,
    // so the camera rejects none and the split counts depend on the two faces alone.
    const Plane camera[6] = {Plane(1, 0, 0, 100), Plane(-1, 0, 0, 100), Plane(0, 1, 0, 100), Plane(0, -1, 0, 100),
        Plane(0, 0, 1, 100), Plane(0, 0, -1, 100)};
    ShadowDrawGroup* group = CreateShadowDrawGroup(Matrix4x4f::identity, camera, faces.data(), 2);
    RenderNodeQueue& queue = GetShadowDrawGroupQueue(*group);
    // One row per queue node. The row's position becomes the node index in the log, and the length
    // of slots becomes the node's material count.
    struct NodeSetup
    {
        Vector3f centre;
        std::vector<MaterialSharedState*> slots;
        uint16_t staticFirst;
        uint16_t staticCount;
    };
    const NodeSetup setups[] = {
        {Vector3f(5, 0, 0), {castingState}, 0, 0},                       // n0: +x
        {Vector3f(-5, 0, 0), {castingState, castingState}, 0, 0},        // n1: -x, two slots
        {Vector3f(6, 1, 0), {disabledState}, 0, 0},                      // n2: +x, pass disabled: no part
        {Vector3f(-6, 0, 1), {castingState, castingState, castingState}, 4, 2}, // n3: -x, static batch 4-5
    };
    // Owns the material arrays that the nodes point into, so it must outlive every use of the
    // queue's nodes.
    std::vector<std::vector<RenderNodeMaterial>> slots;
    for (const NodeSetup& setup : setups)
    {
        const uint32_t index = uint32_t(queue.AddNode());
        RenderNode& node = queue.GetNode(index);
        node.m_RendererData.m_TypeByte = kRendererTypeMesh;
        node.m_RendererData.m_WorldBounds = AABB(setup.centre, Vector3f(0.5f, 0.5f, 0.5f));
        node.m_RendererData.m_StaticBatchFirstSubMesh = setup.staticFirst;
        node.m_RendererData.m_StaticBatchSubMeshCount = setup.staticCount;
        node.m_DrawCallback = &RecordShadowCasterDraw;
        node.m_BatchedDrawCallback = &RecordShadowCasterRun;
        node.m_DrawFlags = kRenderNodeDrawFlagBatchable | kRenderNodeDrawFlagNotStaticBatched;
        node.m_MaterialCount = int32_t(setup.slots.size());
        slots.emplace_back();
        for (MaterialSharedState* state : setup.slots)
            slots.back().push_back(RenderNodeMaterial {state, -1});
    }
    // The addresses are handed out only after every list has its final size, since a push_back can
    // reallocate a list and leave an earlier pointer dangling.
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
        queue.GetNode(i).m_Materials = slots[i].data();

    JobBatchDispatcher dispatcher;
    // Collection reads the nodes and their material arrays, so both have to be complete before
    // this call, and the jobs are kicked before the results are asked for.
    ScheduleShadowCasterCollection(group, dispatcher);
    dispatcher.KickJobs();
    // Casters count per node, not per slot: nodes 0, 1 and 3 give 3, although they have 1 + 2 + 3
    // = 6 slots between them.
    EXPECT_EQ(GetShadowDrawGroupCasterCount(group), 3u) << "the node whose material disables the pass adds no part";
    // Splits are chosen by a bit mask, bit i for split i. Node 0 lies on the +x side, nodes 1 and
    // 3 on the -x side.
    EXPECT_EQ(GetShadowDrawGroupSplitCasterCount(group, 1u << 0), 1u);
    EXPECT_EQ(GetShadowDrawGroupSplitCasterCount(group, 1u << 1), 2u);

    ShadowDrawsSeen().clear();
    DrawShadowSplit(group, 1u << 0);
    EXPECT_EQ(Sorted(ShadowDrawsSeen()), (std::vector<std::string>{"0.0"}));
    ShadowDrawsSeen().clear();
    // Node 3's batch starts at sub-mesh 4 and has 2, so slots 0, 1 and 2 draw 4, 5 and again 5.
    DrawShadowSplit(group, 1u << 1);
    // A static batch's third slot draws its last sub-mesh.
    EXPECT_EQ(Sorted(ShadowDrawsSeen()), (std::vector<std::string>{"1.0", "1.1", "3.4", "3.5", "3.5"}));
    ShadowDrawsSeen().clear();
    // Two bits draw the union of both splits: one entry from face 0 and five from face 1 make six.
    DrawShadowSplit(group, (1u << 0) | (1u << 1));
    EXPECT_EQ(Sorted(ShadowDrawsSeen()), (std::vector<std::string>{"0.0", "1.0", "1.1", "3.4", "3.5", "3.5"})) << "both faces' casters";

    // The arrays belong to the local slots vector, so the nodes let go of them before the group is
    // released.
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
        queue.GetNode(i).m_Materials = nullptr;
    // The group goes first, as its nodes were drawn with the material states released after it.
    ReleaseShadowDrawGroup(group);
    castingState->Release();
    disabledState->Release();
    ShadowDrawsSeen().clear();
}
