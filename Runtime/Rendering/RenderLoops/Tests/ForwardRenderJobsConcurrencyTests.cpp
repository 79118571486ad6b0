// The forward loop's render jobs on the threaded device: a camera's scene of opaque and
// transparent nodes with projectors between them, drawn with graphics jobs on. With 0 workers
// each list is one chunk on the test thread; with 7 the opaque list goes to the recording client
// as several jobs, each recorded into a job device of its own on a job thread. Either way the real
// device must receive the same draws in the same order (the worker replays the job queues in the
// order they were scheduled), each drawn with the same per-object values, and no "TempJobAlloc"
// may be left once the frame ended.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GraphicsJobsSetting.h"
#include "Runtime/GfxDevice/threaded/Client/ClientDeviceList.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientOverTracingDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraRecords.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr uint32_t kForwardJobsOpaqueNodes = 700;
constexpr uint32_t kForwardJobsTransparentNodes = 60;
// Marks the projectors' draws apart from the nodes'.
constexpr int32_t kForwardJobsProjectorTopology = 1;

/// What each drawn node saw, by node: the per-object values its draw went out with.
std::mutex g_DrawMutex;
std::map<uint32_t, std::vector<std::string>>& DrawnValues()
{
    static std::map<uint32_t, std::vector<std::string>> values;
    return values;
}

void RecordForwardJobDraw(uint32_t nodeIndex, int32_t subMesh)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    const Vector4f fade = builtins.GetVectorParam(kBuiltinVecLODFade);
    const Vector4f lightmap = builtins.GetVectorParam(kBuiltinVecLightmapST);
    const Vector4f sign = builtins.GetVectorParam(kBuiltinVecWorldTransformParams);
    const Vector4f sh = builtins.GetVectorParam(kBuiltinVecSHAr);
    char text[256];
    std::snprintf(text, sizeof(text), "sub %d fade %g %g lightmap %g %g %g %g sign %g sh %g %g %g %g", subMesh, fade.x,
        fade.y, lightmap.x, lightmap.y, lightmap.z, lightmap.w, sign.w, sh.x, sh.y, sh.z, sh.w);
    {
        const std::lock_guard<std::mutex> lock(g_DrawMutex);
        DrawnValues()[nodeIndex].push_back(text);
    }
    // What the real device receives, in the order the worker replays it.
    device->DrawNullGeometry(0, int32_t(nodeIndex) + 1, 1);
}

void ForwardJobNodeDraw(const RenderNode*, uint32_t nodeIndex, uint32_t, int32_t subMesh)
{
    RecordForwardJobDraw(nodeIndex, subMesh);
}

void ForwardJobRunDraw(const RenderNode*, const RenderNodeList& list, uint32_t)
{
    for (uint32_t i = 0; i < list.m_Count; ++i)
        RecordForwardJobDraw(list.m_Entries[i].m_NodeIndex, int32_t(list.m_Entries[i].m_SubMeshIndex));
}

void ForwardJobProjectorDraw(const RenderNodeQueue&, uint32_t nodeIndex, GlobalShaderState&)
{
    if (GfxDevice* device = GetGfxDevice())
        device->DrawNullGeometry(kForwardJobsProjectorTopology, int32_t(nodeIndex) + 1, 1);
}

class ForwardRenderJobsConcurrency : public MaterialTestBase
{
protected:
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        ASSERT_NE(m_GraphicsJobs.GetSettings(), nullptr);
        // The shader state copies the setting when it is made.
        DestroyGlobalShaderState();
        ASSERT_TRUE(GetGlobalShaderState().AreGraphicsJobsEnabled());
        Shader& shader = LoadShader(kShaderFixtureShadowCaster);
        for (int32_t queue : {2000, 2000, 2450, 3000})
        {
            Material& material = MakeMaterial(&shader);
            material.SetCustomRenderQueue(queue);
            material.EnsureSharedState();
            m_Materials.push_back(&material);
        }
    }
    void TearDown() override
    {
        DrawnValues().clear();
        DestroyGlobalShaderState();
        MaterialTestBase::TearDown();
    }

    /// The camera's scene: opaque nodes of three materials (two batchable alike, one of a later
    /// queue), some mirrored or faded, transparent nodes behind them and projectors
    /// due at queues inside and past the opaque list.
    void FillScene(RenderNodeQueue& queue)
    {
        for (uint32_t i = 0; i < kForwardJobsOpaqueNodes + kForwardJobsTransparentNodes; ++i)
        {
            if (i == 150 || i == 400 || i == 690)
                AddProjector(queue, i == 150 ? 2000 : i == 400 ? 2450 : 2600);
            const bool transparent = i >= kForwardJobsOpaqueNodes;
            Material& material = *m_Materials[transparent ? 3 : (i % 7 == 0 ? 2 : i % 3 == 0 ? 1 : 0)];
            RenderNode& node = queue.GetNode(uint32_t(queue.AddNode()));
            node.m_RendererData.m_TypeByte = kRendererTypeMesh;
            node.m_RendererData.m_WorldBounds =
                AABB(Vector3f(float(i % 11) - 5.0f, 0.0f, 2.0f + 0.01f * float(i)), Vector3f(0.5f, 0.5f, 0.5f));
            node.m_MaterialCount = 1;
            node.m_Materials = static_cast<RenderNodeMaterial*>(queue.AllocateNodeData(uint32_t(sizeof(RenderNodeMaterial))));
            node.m_Materials[0] = RenderNodeMaterial {material.GetSharedState(), material.GetCustomRenderQueue()};
            node.m_DrawCallback = &ForwardJobNodeDraw;
            node.m_BatchedDrawCallback = &ForwardJobRunDraw;
            node.m_DrawFlags = kRenderNodeDrawFlagBatchable;
            if (i % 13 == 0)
                node.m_LODFade = 0.25f + 0.001f * float(i);
            if (i % 17 == 0)
                node.m_RendererData.m_TransformType = kTransformTypeOddNegativeScale;
        }
    }
    void AddProjector(RenderNodeQueue& queue, int32_t renderQueue)
    {
        RenderNode& node = queue.GetNode(uint32_t(queue.AddNode()));
        node.m_Layer = renderQueue;
        node.m_RendererWord = kRenderNodeKindProjector;
        node.m_DrawCallback = ToProjectorNodeSlot(&ForwardJobProjectorDraw);
    }

    struct FrameDraws
    {
        std::vector<std::string> order;
        std::map<uint32_t, std::vector<std::string>> values;
    };

    /// One camera frame on the threaded client with `workers` job threads: what the real device
    /// drew, in order, and each node's values.
    FrameDraws RenderFrame(int32_t workers)
    {
        if (workers > 0)
            CreateJobQueue("Forward Jobs Test Jobs", "Forward Jobs Worker", workers);
        DrawnValues().clear();
        FrameDraws draws;
        {
            ClientOverTracingDevice client(kRecordingGfxDeviceThreadedFlag);
            const int64_t jobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
            {
                RenderLoop loop(kMemRenderer);
                void* block = AllocateMemory(sizeof(SharedSceneData), alignof(SharedSceneData), kMemRenderer);
                SharedSceneData* data = new (block) SharedSceneData();
                data->m_MemLabel = kMemRenderer;
                CreateRenderLoopData(loop, nullptr, *data);
                data->Release();
                FillScene(loop.GetFrameSceneData()->m_RenderNodeQueue);
                Camera* camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
                camera->Reset();
                CullResults cullResults;
                CameraShadowCache shadows;
                RenderSceneForCamera(loop, 1, cullResults, shadows, *camera);
                client.Client().EndAsyncJobFrame();
                // The nodes hold no references of their own.
                RenderNodeQueue& queue = loop.GetFrameSceneData()->m_RenderNodeQueue;
                for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
                {
                    queue.GetNode(i).m_Materials = nullptr;
                    queue.GetNode(i).m_MaterialCount = 0;
                }
                ReleaseRenderLoopData(loop);
                DestroyObjectInstance(camera);
            }
            EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobBytes) << "a job record outlived the frame";
            client.Client().FinishRendering();
            DestroyClientDevices(client.Client());
            client.Finish();
            for (const TracedGfxCall& call : client.Trace().GetCalls())
                if (std::string(call.name) == "DrawNullGeometry")
                    draws.order.push_back(call.arguments);
        }
        if (workers > 0)
            DestroyJobQueue();
        draws.values = DrawnValues();
        return draws;
    }

    GraphicsJobsSetting m_GraphicsJobs;
    std::vector<Material*> m_Materials;
};
} // namespace

TEST_F(ForwardRenderJobsConcurrency, ChunksRecordedOnJobThreadsDrawWhatOneChunkDraws)
{
    const FrameDraws single = RenderFrame(0);
    // Every node once, and the three projectors.
    ASSERT_EQ(single.values.size(), size_t(kForwardJobsOpaqueNodes + kForwardJobsTransparentNodes));
    ASSERT_EQ(single.order.size(), size_t(kForwardJobsOpaqueNodes + kForwardJobsTransparentNodes + 3));
    for (int32_t round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        const FrameDraws threaded = RenderFrame(7);
        EXPECT_TRUE(threaded.order == single.order) << "the real device's draws came in another order";
        EXPECT_TRUE(threaded.values == single.values) << "a node drew with other per-object values";
    }
}
