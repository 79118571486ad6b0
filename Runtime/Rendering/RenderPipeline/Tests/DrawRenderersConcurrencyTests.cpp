// A draw command prepared, selected on the job system's workers and drawn, with 0 and 7 workers:
// enough nodes for several draw jobs, every slot drawn once in the command's order, and the
// command's job memory given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderPipeline/DrawRenderersCommand.h"
#include "Runtime/Rendering/RenderPipeline/Tests/DrawRenderersTestSettings.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"

namespace
{
// Builds a render node queue whose draw callbacks write into a function-local static list, then
// compares that list with an order worked out in plain code. AddScrambledDepthNodes fills the
// queue and returns the expected order, and PrepareAndDraw clears the list, prepares the command,
// kicks its selection jobs and draws. Both tests repeat this with 0 and 7 workers on fresh scene
// data each time. The second test adds a callback node, which records a mark in the draw list and
// a view of its shader context in a second static list.
constexpr uint32_t kDrawConcurrencyNodes = 1500;

// The draw callbacks are plain function pointers with no user data argument, so they reach the
// record through this accessor. The vector has no lock, so the recorded order has meaning when the
// callbacks run one after another.
std::vector<uint32_t>& DrawnConcurrently()
{
    static std::vector<uint32_t> drawn;
    return drawn;
}

void RecordConcurrentDraw(const RenderNode*, uint32_t nodeIndex, uint32_t, int32_t)
{
    DrawnConcurrently().push_back(nodeIndex);
}

// A batched run is unrolled into its node indices in list order, so the record reads the same
// whether nodes are drawn singly or merged into runs.
void RecordConcurrentRun(const RenderNode*, const RenderNodeList& list, uint32_t)
{
    for (uint32_t i = 0; i < list.m_Count; ++i)
        DrawnConcurrently().push_back(list.m_Entries[i].m_NodeIndex);
}

using DrawRenderersConcurrency = MaterialTestBase;

/// One node per slot of `slots` at depths in a scrambled order, drawn by the recording callbacks;
/// their indices nearest first, the order view depth sorting draws them in.
std::vector<uint32_t> AddScrambledDepthNodes(RenderNodeQueue& queue, std::vector<RenderNodeMaterial>& slots)
{
    std::vector<std::pair<float, uint32_t>> byDepth;
    for (uint32_t i = 0; i < uint32_t(slots.size()); ++i)
    {
        // In a fresh queue the indices are expected to match the slot numbers; the tests rely on
        // this when they use a node index to look into `slots`.
        const uint32_t index = uint32_t(queue.AddNode());
        RenderNode& node = queue.GetNode(index);
        // 7919 shares no factor with 1500, so the 1500 depths are a permutation of 0 to 1499 with
        // no ties. Slots 0, 1, 2, 3 and 4 get depths 0, 419, 838, 1257 and 176.
        const float depth = float((i * 7919u) % uint32_t(slots.size()));
        node.m_RendererData.m_TypeByte = kRendererTypeMesh;
        node.m_RendererData.m_WorldBounds = AABB(Vector3f(0.0f, 0.0f, depth), Vector3f(0.5f, 0.5f, 0.5f));
        node.m_DrawCallback = &RecordConcurrentDraw;
        node.m_BatchedDrawCallback = &RecordConcurrentRun;
        node.m_DrawFlags = kRenderNodeDrawFlagBatchable | kRenderNodeDrawFlagNotStaticBatched;
        node.m_MaterialCount = 1;
        // The node points into the caller's vector, which must therefore neither be resized nor
        // destroyed while the queue holds these nodes.
        node.m_Materials = &slots[i];
        byDepth.push_back({depth, index});
    }
    // Pairs compare by depth first and by index second; as the depths are distinct here, the index
    // never decides.
    std::sort(byDepth.begin(), byDepth.end());
    std::vector<uint32_t> order;
    for (const auto& entry : byDepth)
        order.push_back(entry.second);
    return order;
}

/// Prepares a command of `settings` over `lighting`, lets the workers select and draws it.
void PrepareAndDraw(const DrawRenderersSettings& settings, SharedSceneData& lighting)
{
    // Each call starts from an empty record, so what the previous worker count drew cannot count
    // towards this one.
    DrawnConcurrently().clear();
    JobBatchDispatcher dispatcher;
    DrawRenderersCommand command{};
    // The command holds its settings as its own storage, and the copy takes the size of that
    // storage.
    std::memcpy(command.settings, &settings, sizeof(command.settings));
    DrawRenderersJob* job = PrepareDrawRenderersJob(command, lighting, dispatcher);
    // A failed ASSERT returns from this helper alone. The caller goes on, finds an empty record in
    // its comparison and still cleans up.
    ASSERT_NE(job, nullptr);
    // The selection jobs gathered in the dispatcher are started before Draw, which needs their
    // result.
    dispatcher.KickJobs();
    DrawRenderersCommand::Draw(job);
}

/// Marks a callback node's call among the drawn nodes.
constexpr uint32_t kDrawJobCallbackMark = 0xFFFFFFFFu;

int32_t DrawJobPropertyID(const char* name)
{
    // The id is filled in through the reference parameter of InternPropertyName.
    int32_t id = -1;
    InternPropertyName(id, name);
    return id;
}

/// The value of vector `name` in `context`'s global sheet; (-7, -7, -7, -7) when it holds none.
Vector4f DrawJobSheetVector(const GlobalShaderState& context, const char* name)
{
    const ShaderParameterSheet& sheet = context.GetGlobalSheet();
    const int32_t index = sheet.Find(kShaderParamVector, DrawJobPropertyID(name));
    // The fallback is a value that stands apart from a zero vector, so a missing property is not
    // mistaken for one that was set to zero.
    return index >= 0 ? sheet.GetVectorAt(index) : Vector4f(-7.0f, -7.0f, -7.0f, -7.0f);
}

/// What the callback node found in the pass context it was called with.
struct DrawJobCallbackView
{
    bool mainContext = false;
    Vector4f lightmapHDR;
    Vector4f dynamicLightmapHDR;
};
std::vector<DrawJobCallbackView>& DrawJobCallbackViews()
{
    static std::vector<DrawJobCallbackView> views;
    return views;
}

// Takes its findings during the call and stores them as values, so the test can check them later
// without going back to the context.
void RecordConcurrentCallback(const RenderNodeQueue&, uint32_t, GlobalShaderState& context)
{
    DrawnConcurrently().push_back(kDrawJobCallbackMark);
    // The context is recognised by address: it is the main one exactly when it is the object
    // GetGlobalShaderState returns.
    DrawJobCallbackViews().push_back({&context == &GetGlobalShaderState(), DrawJobSheetVector(context, "quelt_Lightmap_HDR"),
        DrawJobSheetVector(context, "quelt_DynamicLightmap_HDR")});
}
} // namespace

TEST_F(DrawRenderersConcurrency, ACommandSelectedOnWorkersDrawsEverySlotOnceInItsOrder)
{
    Shader& shader = LoadShader(kShaderFixtureUnlitTextured);
    Material& material = MakeMaterial(&shader);
    material.EnsureSharedState();
    // This reference to the shared state is held across both worker counts and given back at the
    // end of the test.
    MaterialSharedState* state = material.AcquireSharedData();
    std::vector<RenderNodeMaterial> slots(kDrawConcurrencyNodes);
    for (RenderNodeMaterial& slot : slots)
        slot.m_SharedState = state;

    const DrawRenderersSettings settings = MakeAlwaysPassDrawSettings(Matrix4x4f::identity, 5000, kDrawSortDistance);

    for (int32_t workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("DrawRenderers Test Jobs", "DrawRenderers Worker", workers);
        // The baseline is read before the scene data is allocated under the same label, so the
        // later comparison covers that block as well as the command's memory.
        const int64_t jobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
        void* block = AllocateMemory(sizeof(SharedSceneData), alignof(SharedSceneData), kMemTempJobAlloc);
        SharedSceneData* lighting = new (block) SharedSceneData();
        RenderNodeQueue& queue = lighting->m_RenderNodeQueue;
        const std::vector<uint32_t> order = AddScrambledDepthNodes(queue, slots);
        PrepareAndDraw(settings, *lighting);
        // Comparing whole vectors catches a missing slot, a slot drawn twice and a wrong order in
        // one check.
        EXPECT_EQ(DrawnConcurrently(), order);

        // The slots belong to the test's vector and are used again by the next round, so the nodes
        // let go of them before the queue is released.
        for (uint32_t i = 0; i < kDrawConcurrencyNodes; ++i)
            queue.GetNode(i).m_Materials = nullptr;
        // The object was built by placement new in a labelled block, so it is ended through
        // Release and not through delete.
        lighting->Release();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobBytes) << "the command's job memory is given back";
        if (workers > 0)
            DestroyJobQueue();
    }
    state->Release();
    DrawnConcurrently().clear();
}

// A callback node among enough nodes for several draw jobs: called once, where its queue falls in the
// command's order, in a draw job's own pass context that holds the lightmaps' decode vectors; the
// main thread's context does not get them.
TEST_F(DrawRenderersConcurrency, ACallbackNodeIsCalledOnceInADrawJobsContextWithTheLightmapDecodeVectors)
{
    Shader& shader = LoadShader(kShaderFixtureUnlitTextured);
    Material& material = MakeMaterial(&shader);
    material.EnsureSharedState();
    MaterialSharedState* state = material.AcquireSharedData();
    std::vector<RenderNodeMaterial> slots(kDrawConcurrencyNodes);
    for (uint32_t i = 0; i < kDrawConcurrencyNodes; ++i)
    {
        slots[i].m_SharedState = state;
        // Queues run from 1000 to 1999 in steps of 7 that wrap: slot 142 gets 1994 and slot 143
        // gets 1001. All stay below the 5000 limit of the settings.
        slots[i].m_CustomRenderQueue = int32_t(1000 + (i * 7u) % 1000u);
    }
    constexpr int32_t kCallbackQueue = 1500;
    FillGlobalManagerTableTypes();
    // The table's current entry is kept so that it can be put back after the test.
    Object* previousLightmaps = GetGlobalManagerByIndex(kGlobalManagerLightmapSettings);
    auto* lightmaps = static_cast<LightmapSettings*>(CreateObjectOfType(LightmapSettings::GetClassTypeRecord()));
    ASSERT_NE(lightmaps, nullptr);
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, lightmaps));
    const Vector4f baked = lightmaps->GetBakedLightmapDecodeValues();
    const Vector4f realtime = lightmaps->GetRealtimeLightmapDecodeValues();
    // Read before any draw, this is the value the main context must still show after each round.
    const Vector4f mainBefore = DrawJobSheetVector(GetGlobalShaderState(), "quelt_Lightmap_HDR");
    const DrawRenderersSettings settings = MakeAlwaysPassDrawSettings(Matrix4x4f::identity, 5000, kDrawSortDistance);

    for (int32_t workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("DrawRenderers Test Jobs", "DrawRenderers Worker", workers);
        void* block = AllocateMemory(sizeof(SharedSceneData), alignof(SharedSceneData), kMemTempJobAlloc);
        SharedSceneData* lighting = new (block) SharedSceneData();
        RenderNodeQueue& queue = lighting->m_RenderNodeQueue;
        const std::vector<uint32_t> order = AddScrambledDepthNodes(queue, slots);
        // Added last, the callback node gets the index after the 1500 slots. It is not in `order`,
        // and no later AddNode can disturb this reference.
        RenderNode& callback = queue.GetNode(uint32_t(queue.AddNode()));
        callback.m_RendererWord = kRenderNodeKindProjector;
        // For this kind of node the layer field carries the render queue that places it among the
        // objects.
        callback.m_Layer = kCallbackQueue;
        callback.m_DrawCallback = ToProjectorNodeSlot(&RecordConcurrentCallback);
        // The callback before the first object at or past its queue.
        std::vector<uint32_t> expected;
        for (const uint32_t index : order)
        {
            // Sorting is by distance, so queues are mixed along the order. Depths 0, 1 and 2
            // belong to slots 0, 179 and 358 with queues 1000, 1253 and 1506, so the expected list
            // starts 0, 179, mark, 358.
            if (slots[index].m_CustomRenderQueue >= kCallbackQueue &&
                std::find(expected.begin(), expected.end(), kDrawJobCallbackMark) == expected.end())
                expected.push_back(kDrawJobCallbackMark);
            expected.push_back(index);
        }
        // PrepareAndDraw clears the draw record but not the views, so they are cleared here for
        // each round.
        DrawJobCallbackViews().clear();
        PrepareAndDraw(settings, *lighting);
        EXPECT_EQ(DrawnConcurrently(), expected);
        EXPECT_EQ(DrawJobCallbackViews().size(), 1u);
        for (const DrawJobCallbackView& view : DrawJobCallbackViews())
        {
            EXPECT_FALSE(view.mainContext);
            EXPECT_EQ(view.lightmapHDR, baked);
            EXPECT_EQ(view.dynamicLightmapHDR, realtime);
        }
        EXPECT_EQ(DrawJobSheetVector(GetGlobalShaderState(), "quelt_Lightmap_HDR"), mainBefore);

        // This loop runs to the queue's node count, which includes the callback node.
        for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
            queue.GetNode(i).m_Materials = nullptr;
        lighting->Release();
        if (workers > 0)
            DestroyJobQueue();
    }
    // The previous manager goes back into the table before the test's own is destroyed, so the
    // table does not keep a pointer to a dead object.
    SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, previousLightmaps);
    DestroyObjectInstance(lightmaps);
    state->Release();
    DrawnConcurrently().clear();
    DrawJobCallbackViews().clear();
}
