// Seven workers cull the registry's renderers round after round while the main thread, between the
// fences, sends "OnWillRenderObject" to scripts that enable and disable other renderers: those
// changes are queued while the registry is busy and applied after the culling, so no job ever
// reads a node that moves. Each round's visible list must be exactly what a plain loop over the
// registry gives at culling time.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"

namespace
{
#if defined(QUELT_TSAN)
constexpr int kCullingConcurrencyRenderers = 96;
#else
constexpr int kCullingConcurrencyRenderers = 640;
#endif
constexpr int kCullingConcurrencyRounds = 6;

std::vector<SceneTestRenderer*>& CullingConcurrencyRenderers()
{
    static std::vector<SceneTestRenderer*> s_Renderers;
    return s_Renderers;
}

int& CullingConcurrencyMessageCount()
{
    static int s_Count = 0;
    return s_Count;
}

// Every third message toggles another renderer: a script turning things on and off mid-culling.
void ToggleAnotherRenderer(Object*, int32_t, MessageData*)
{
    const int count = ++CullingConcurrencyMessageCount();
    if (count % 3 != 0)
        return;
    std::vector<SceneTestRenderer*>& renderers = CullingConcurrencyRenderers();
    SceneTestRenderer* other = renderers[static_cast<size_t>(count * 7) % renderers.size()];
    other->SetEnabled(!other->GetEnabled());
}

// Culls the registry's dynamic list alone against the two planes, on the job queue.
void CullCullingConcurrencyDynamicNodes(CullResults& results, const Plane (&planes)[2])
{
    RendererRegistry& registry = GetRendererRegistry();
    CullingParameters& parameters = results.m_Parameters;
    InitCullingParameters(parameters, LODParameters{}, 0xFFFFFFFFu, planes, 2);
    for (SceneNodeList& list : parameters.m_SceneNodeLists)
        list = SceneNodeList();
    parameters.m_SceneNodeLists[kSceneNodeListDynamic] = {registry.GetDynamicBounds(), registry.GetDynamicNodes(),
        static_cast<uint64_t>(registry.GetDynamicNodeCount())};
    parameters.m_Output = &results.m_Output;
    parameters.m_LODDataArrays = nullptr;
    parameters.m_LODDataArrayCount = 0;
    parameters.m_CullLights = 0;
    parameters.m_NodeFilter = nullptr;
    results.AllocateCullingOutput(parameters.m_SceneNodeLists);
    CullScene(ScriptableCullingParameters{}, results);
}

class SceneCullingConcurrency : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        GetMessageHandlerTable().RegisterHandler(*SceneTestRenderer::GetClassTypeRecord(), g_OnWillRenderObjectMessage,
            &ToggleAnotherRenderer, nullptr);
        GetMessageHandlerTable().Build();
        CullingConcurrencyMessageCount() = 0;
        CullingConcurrencyRenderers().clear();
        for (int i = 0; i < kCullingConcurrencyRenderers; ++i)
        {
            SceneTestRenderer* renderer = MakeRendererInScene("Culled");
            CullingConcurrencyRenderers().push_back(renderer);
            // Bounds in a row along x: half of them inside the planes below.
            const float x = static_cast<float>(i % 40) - 10.0f;
            GetRendererRegistry().GetBounds()[renderer->GetSceneHandle()] =
                AABB(Vector3f(x, 0.0f, static_cast<float>(i / 40)), Vector3f(0.25f, 0.25f, 0.25f));
            // As a script with the message on the GameObject would mark it.
            GetRendererRegistry().GetNodes()[renderer->GetSceneHandle()].SetWantsWillRenderObject(true);
        }
        CreateJobQueue("Culling Concurrency Jobs", "Culling Worker", 7);
    }
    void TearDown() override
    {
        DestroyJobQueue();
        CullingConcurrencyRenderers().clear();
        RendererTest::TearDown();
    }
};

TEST_F(SceneCullingConcurrency, SevenWorkersCullWhileScriptsQueueRegistryChanges)
{
    RendererRegistry& registry = GetRendererRegistry();
    // Per-frame memory an earlier suite of the process may hold; every view must return to it.
    const int64_t tempJobBytesAtStart = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    // x >= 0 and x <= 25: a slab that cuts the rows in two.
    const Plane planes[2] = {Plane(1.0f, 0.0f, 0.0f, 0.0f), Plane(-1.0f, 0.0f, 0.0f, 25.0f)};
    int sentBefore = 0;
    int toggled = 0;
    for (int round = 0; round < kCullingConcurrencyRounds; ++round)
    {
        SCOPED_TRACE(round);
        std::vector<int32_t> expected;
        int wantMessages = 0;
        for (int32_t i = 0; i < registry.GetDynamicNodeCount(); ++i)
        {
            const CullingNode& node = registry.GetDynamicNodes()[i];
            const AABB& box = registry.GetDynamicBounds()[i];
            if (node.m_Renderer != nullptr && !node.IsPendingRemoval() && box.m_Center.x + box.m_Extent.x >= 0.0f &&
                box.m_Center.x - box.m_Extent.x <= 25.0f)
            {
                expected.push_back(i);
                wantMessages += node.GetWantsWillRenderObject() ? 1 : 0;
            }
        }
        const int32_t nodesBefore = registry.GetNodeCount();
        {
            CullResults results;
            CullCullingConcurrencyDynamicNodes(results, planes);

            const IndexList& visible = results.m_Output.m_Visible[kSceneNodeListDynamic];
            EXPECT_EQ(std::vector<int32_t>(visible.m_Indices, visible.m_Indices + visible.m_Size), expected);
            EXPECT_EQ(static_cast<int>(results.m_WillRenderObjectRenderers.size()), wantMessages);
            EXPECT_EQ(CullingConcurrencyMessageCount() - sentBefore, wantMessages);
            sentBefore = CullingConcurrencyMessageCount();
            EXPECT_EQ(registry.GetNodeCount(), nodesBefore) << "changes made by the scripts wait in the queue";
        }
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), tempJobBytesAtStart);
        toggled += registry.GetPendingRemovalCount();
        registry.ApplyPendingChanges();
        EXPECT_EQ(registry.GetPendingRemovalCount(), 0);
    }
    EXPECT_GT(toggled, 0) << "the scripts changed the registry while it was busy";
}

// A visibility handler on the main thread that takes "OnWillRenderObject" away from every renderer,
// as a script removing the script that asked for it would.
void ClearEveryWillRenderWish(const CullingOutput&, const SceneNodeList*)
{
    for (CullingNode& node : GetRendererRegistry().GetNodes())
        node.SetWantsWillRenderObject(false);
}

TEST_F(SceneCullingConcurrency, VisibilityHandlersChangeNodesOnlyOnceTheRendererListJobsAreDone)
{
    RendererRegistry& registry = GetRendererRegistry();
    const Plane planes[2] = {Plane(1.0f, 0.0f, 0.0f, 0.0f), Plane(-1.0f, 0.0f, 0.0f, 25.0f)};
    GetCallbackRegistry().cullingOutput.Register(&ClearEveryWillRenderWish);
    for (int round = 0; round < kCullingConcurrencyRounds; ++round)
    {
        SCOPED_TRACE(round);
        for (CullingNode& node : registry.GetNodes())
            node.SetWantsWillRenderObject(true);
        int32_t visibleCount = 0;
        {
            CullResults results;
            CullCullingConcurrencyDynamicNodes(results, planes);
            visibleCount = results.m_Output.m_Visible[kSceneNodeListDynamic].m_Size;
            // Every visible renderer wanted the message while the view was culled.
            EXPECT_GT(visibleCount, 0);
            EXPECT_EQ(static_cast<int32_t>(results.m_WillRenderObjectRenderers.size()), visibleCount);
        }
        registry.ApplyPendingChanges();
    }
    GetCallbackRegistry().cullingOutput.Unregister(&ClearEveryWillRenderWish);
}
} // namespace
