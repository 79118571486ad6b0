// Frames whose drawing chunks outlive the camera: each chunk job holds the frame's render loop
// data, one light's shadow map record and one caster job, and drops them on a worker while the
// main thread releases its own references and culls the next camera. With 0 and 7 workers every
// frame must tear its culling output down exactly once, give every light its references back and
// leave no "TempJobAlloc" or "Shadow" memory behind.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Camera/CameraRecords.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"
#include "Runtime/Rendering/Shadows/ShadowCasterRenderJob.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"

namespace
{
constexpr int kRenderLoopDataFrames = 12;
constexpr int kRenderLoopDataLights = 4;
// 48 chunks spread over 4 lights put 12 chunk references on each light's shadow map, besides the
// one its creator holds.
constexpr uint32_t kRenderLoopDataChunks = 48;
constexpr int kRenderLoopDataNodeCount = 3000;

// Atomic because the last reference to a culling output may be dropped on a worker or on the main
// thread. It keeps counting across the frames of one run.
std::atomic<int> g_CullingOutputTeardowns{0};

void CountCullingOutputTeardown(RenderNodeQueue&, uint32_t)
{
    g_CullingOutputTeardowns.fetch_add(1, std::memory_order_relaxed);
}

/// A renderer that is only a culling target; its node names it.
class RenderLoopDataFakeRenderer : public RendererInterface
{
public:
    RenderLoopDataFakeRenderer() : RendererInterface(0) {}
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override
    {
        // Culling reaches the renderer through its node; the fake writes itself into the slot the
        // context already chose and hands that index back, adding no node of its own.
        queue.GetNode(context.m_NodeIndex).m_Renderer = this;
        return context.m_NodeIndex;
    }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

/// What one drawing chunk holds until its job has run.
struct RenderLoopDataChunk
{
    // Raw pointers, each standing for one reference the chunk owns. The job gives all three back,
    // so none may be followed once it has run.
    RenderLoopData* m_Data = nullptr;
    ShadowMapData* m_Shadow = nullptr;
    ShadowCasterRenderJob* m_CasterJob = nullptr;
    /// What the job read through its references, checked on the main thread afterwards.
    uint32_t m_NodesSeen = 0;
    // Two parts in the caster job plus two in the shadow map, so 4 when both were still intact.
    uint64_t m_PartsSeen = 0;
};

// The jobs' shared user data. Each job touches only the slot of its own index, so the slots need
// no lock, but the block must stay alive until the fence is synced.
struct RenderLoopDataFrame
{
    RenderLoopDataChunk m_Chunks[kRenderLoopDataChunks];
};

// Reads everything first and releases afterwards, because any of the releases may be the last one
// and free its record. The node queue belongs to the culling output that the loop data keeps
// alive, so dropping the data can tear that output down right here on the worker.
void RunRenderLoopDataChunk(void* userData, uint32_t index)
{
    RenderLoopDataChunk& chunk = static_cast<RenderLoopDataFrame*>(userData)->m_Chunks[index];
    chunk.m_NodesSeen = chunk.m_Data->m_RenderNodes->GetNodeCount();
    chunk.m_PartsSeen = chunk.m_CasterJob->m_Parts.size() + chunk.m_Shadow->m_Parts.size();
    chunk.m_CasterJob->OnJobCompleted();
    chunk.m_CasterJob->Release();
    chunk.m_Shadow->Release();
    chunk.m_Data->Release();
}

class RenderLoopDataConcurrency : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A fixed seed gives the same scene on every run, so a failure can be repeated with the
        // same visible nodes.
        std::mt19937 random(119);
        std::uniform_real_distribution<float> position(-60.0f, 60.0f);
        m_Fakes.resize(kRenderLoopDataNodeCount);
        // Nodes and bounds are parallel arrays: entry i of both describes fake i.
        m_Nodes.resize(kRenderLoopDataNodeCount);
        m_Bounds.resize(kRenderLoopDataNodeCount);
        for (int i = 0; i < kRenderLoopDataNodeCount; ++i)
        {
            m_Fakes[i] = std::make_unique<RenderLoopDataFakeRenderer>();
            m_Nodes[i] = CullingNode(m_Fakes[i].get(), 0);
            m_Bounds[i] = AABB(Vector3f(position(random), position(random), position(random)), Vector3f(1.0f, 1.0f, 1.0f));
        }
        for (SharedLightData*& light : m_Lights)
            light = SharedLightData::Create(kMemTest);
        // The baselines each frame is compared with; they are taken once the lights exist, so only
        // what the frames allocate can move them.
        m_TempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
        m_ShadowBytes = GetMemoryLabelLiveBytes(kMemShadow);
        g_CullingOutputTeardowns.store(0);
    }
    void TearDown() override
    {
        for (SharedLightData* light : m_Lights)
        {
            // The one reference left is the fixture's own, dropped on the next line.
            EXPECT_EQ(light->GetReferenceCount(), 1);
            light->Release();
        }
        m_Fakes.clear();
        RendererTest::TearDown();
    }

    /// Culls the test scene for a camera at `z` looking along +Z.
    void CullCamera(CullResults& results, float z)
    {
        Matrix4x4f worldToCamera;
        worldToCamera.SetIdentity();
        // Camera space looks down -Z, so depth becomes z minus the world Z. For a camera at -60, a
        // point at world Z -50 lands at -60 + 50 = -10, ten units in front.
        worldToCamera.Get(2, 2) = -1.0f;
        worldToCamera.Get(2, 3) = z;
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 200.0f);
        Plane planes[6];
        // Multiplying the view in gives planes in world space, the space the bounds are stored in.
        ExtractProjectionPlanes(projection * worldToCamera, planes);
        CullingParameters& parameters = results.m_Parameters;
        LODParameters lod{};
        InitCullingParameters(parameters, lod, 0xFFFFFFFFu, planes, 6);
        parameters.m_SceneMask = CullingNode::kNewNodeSceneMask;
        parameters.m_LayerCullMode = kLayerCullNone;
        for (int list = 0; list < kSceneNodeListCount; ++list)
            parameters.m_SceneNodeLists[list] = SceneNodeList();
        // Only the dynamic list is filled, after all lists were emptied. It points straight into
        // the fixture's vectors, so they must not be resized while a culling uses them.
        parameters.m_SceneNodeLists[kSceneNodeListDynamic] = {m_Bounds.data(), m_Nodes.data(), m_Nodes.size()};
        // Points into the results object itself, which therefore has to stay where it is while
        // these parameters are used.
        parameters.m_Output = &results.m_Output;
        parameters.m_LODDataArrays = nullptr;
        parameters.m_LODDataArrayCount = 0;
        parameters.m_CullLights = 0;
        parameters.m_NodeFilter = nullptr;
        results.AllocateCullingOutput(parameters.m_SceneNodeLists);
        ScriptableCullingParameters camera{};
        camera.m_WorldToCamera = worldToCamera;
        CullScene(camera, results);
    }

    void RunFrames(int32_t workers)
    {
        if (workers > 0)
            CreateJobQueue("RenderLoopData Test Jobs", "RenderLoopData Worker", workers);
        GlobalShaderState context{GlobalShaderState::WorkingCopy()};
        RenderLoop loop(kMemRenderer);
        // Declared outside the frame loop because each frame's data keeps a plain pointer to it,
        // which must stay valid until that frame's chunks have finished.
        CameraShadowCache cache;
        for (int frame = 0; frame < kRenderLoopDataFrames; ++frame)
        {
            SCOPED_TRACE(frame);
            // On the heap so the results can be destroyed in the middle of the frame, before the
            // fence is synced.
            auto current = std::make_unique<CullResults>();
            CullCamera(*current, -60.0f + static_cast<float>(frame % 3));
            SharedSceneData& output = current->GetOrCreateSharedSceneData();
            // Copied now, since the output may already be gone when the chunks' counts are
            // compared with it.
            const uint32_t visibleNodes = output.m_RenderNodeQueue.GetNodeCount();
            ASSERT_GT(visibleNodes, 0u) << "the camera sees part of the scene";
            // A node whose clean-up tells when the output is torn down.
            const int32_t marker = output.m_PipelineRenderNodeQueue.AddNode();
            // The marker sits in the pipeline queue, so it doesn't change the count of the render
            // node queue that the chunks report.
            output.m_PipelineRenderNodeQueue.GetNode(static_cast<uint32_t>(marker)).m_CleanupCallback =
                &CountCullingOutputTeardown;
            RenderLoopData* data = CreateRenderLoopData(loop, nullptr, output);
            ASSERT_NE(data, nullptr);
            data->m_ShadowCache = &cache;

            // One shadow map per light, with two caster parts, and one caster job per chunk.
            ShadowMapData* shadows[kRenderLoopDataLights];
            for (int l = 0; l < kRenderLoopDataLights; ++l)
            {
                shadows[l] = ShadowMapData::Create(ShadowCullingContext(), *m_Lights[l], nullptr);
                ASSERT_NE(shadows[l], nullptr);
                shadows[l]->m_Parts.push_back(ShadowCasterPart());
                shadows[l]->m_Parts.push_back(ShadowCasterPart());
                CachedShadowMap record;
                record.m_CascadeCount = shadows[l]->m_CascadeCount;
                cache.Insert(record, 1000 + l);
            }
            auto chunks = std::make_unique<RenderLoopDataFrame>();
            for (uint32_t c = 0; c < kRenderLoopDataChunks; ++c)
            {
                RenderLoopDataChunk& chunk = chunks->m_Chunks[c];
                chunk.m_Data = data;
                // Taken on the main thread while the loop still holds its own reference. Taken
                // inside the job instead, the count could already have reached zero. Before
                // scheduling, the data stands at 1 + 48.
                data->AddReference();
                chunk.m_Shadow = shadows[c % kRenderLoopDataLights];
                chunk.m_Shadow->AddReference();
                chunk.m_CasterJob = ShadowCasterRenderJob::Create(context, static_cast<int32_t>(c % 4), c % 2 == 0);
                ASSERT_NE(chunk.m_CasterJob, nullptr);
                chunk.m_CasterJob->AssignParts(chunk.m_Shadow->m_Parts.begin(), chunk.m_Shadow->m_Parts.end());
            }
            JobFence chunkJobs;
            ScheduleJobForEach(chunkJobs, &RunRenderLoopDataChunk, chunks.get(), kRenderLoopDataChunks);

            // The camera lets go while the chunks run (its culling results with it), and the
            // next camera culls.
            ReleaseRenderLoopData(loop);
            // Drops the creator's reference; whichever holder comes last, this loop or one of the
            // map's 12 chunks, frees the map.
            for (ShadowMapData* shadow : shadows)
                shadow->Release();
            current.reset();
            {
                // Uses the same nodes and bounds as the frame in flight. It gets no marker, so its
                // teardown isn't counted, and it ends with this scope, before the memory is
                // measured.
                CullResults next;
                CullCamera(next, 40.0f);
            }
            // The chunks' plain fields, the teardown count and the light counts may be read only
            // after this wait.
            SyncFence(chunkJobs);

            for (const RenderLoopDataChunk& chunk : chunks->m_Chunks)
            {
                EXPECT_EQ(chunk.m_NodesSeen, visibleNodes);
                EXPECT_EQ(chunk.m_PartsSeen, 4u);
            }
            // Empties the cache of this frame's four records before the "Shadow" bytes are
            // compared; no loop data points to it any more.
            cache.Clear();
            // The chunks held the last references: the frame's records are gone, once each.
            EXPECT_EQ(g_CullingOutputTeardowns.load(), frame + 1);
            for (SharedLightData* light : m_Lights)
                EXPECT_EQ(light->GetReferenceCount(), 1);
            EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobBytes) << "per-frame memory left by the frame";
            EXPECT_EQ(GetMemoryLabelLiveBytes(kMemShadow), m_ShadowBytes) << "the frame's cache memory";
            if (::testing::Test::HasFatalFailure())
                break;
        }
        // Every frame synced its fence before ending, so no chunk job is still pending here.
        if (workers > 0)
            DestroyJobQueue();
    }

    // Held by pointer so each fake keeps its address; the culling nodes refer to them without
    // owning them.
    std::vector<std::unique_ptr<RenderLoopDataFakeRenderer>> m_Fakes;
    std::vector<CullingNode> m_Nodes;
    std::vector<AABB> m_Bounds;
    SharedLightData* m_Lights[kRenderLoopDataLights] = {};
    int64_t m_TempJobBytes = 0;
    int64_t m_ShadowBytes = 0;
};
} // namespace

TEST_F(RenderLoopDataConcurrency, RecordsReleasedOnWorkersWhileTheMainThreadCullsTheNextCameraAreFreedOnceEachFrame)
{
    for (const int32_t workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        // The frames expect the count to be frame + 1, so the second worker count has to start
        // from zero again; SetUp runs only once for both.
        g_CullingOutputTeardowns.store(0);
        RunFrames(workers);
    }
}
