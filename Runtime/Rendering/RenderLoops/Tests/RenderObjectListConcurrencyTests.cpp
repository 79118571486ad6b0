// Render-object lists on the threaded device: every frame a view's scene data holds a queue of
// caster nodes, and a shadow-caster list and a replacement list over it are sorted in a job and
// drawn by render jobs that the recording client runs on job threads, each into a job device of
// its own. The view lets its scene go as soon as the lists are handed over, and the main thread
// fills the next frame's scene while the jobs still draw the last one. With 0 and 7 workers each
// entry must be drawn once per pass (counted by the nodes' callbacks on the job threads), the
// scene torn down exactly once after the last job let it go, and no "TempJobAlloc" left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <new>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GraphicsJobsSetting.h"
#include "Runtime/GfxDevice/threaded/Client/ClientDeviceList.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientOverTracingDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectList.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr int kRenderObjectConcurrencyFrames = 8;
constexpr uint32_t kRenderObjectConcurrencyNodes = 1500;

std::atomic<uint32_t> g_SingleDraws{0};
std::atomic<uint32_t> g_RunItems{0};
std::atomic<int32_t> g_SceneTeardowns{0};
/// The frame whose lists are drawn, and the draws that came after its scene was torn down.
std::atomic<int32_t> g_DrawnFrame{0};
std::atomic<uint32_t> g_DrawsAfterTeardown{0};

void CountDrawAfterTeardown()
{
    if (g_SceneTeardowns.load() > g_DrawnFrame.load())
        g_DrawsAfterTeardown.fetch_add(1, std::memory_order_relaxed);
}

void CountSingleDraw(const RenderNode*, uint32_t, uint32_t, int32_t)
{
    CountDrawAfterTeardown();
    g_SingleDraws.fetch_add(1, std::memory_order_relaxed);
}

void CountRunDraw(const RenderNode*, const RenderNodeList& list, uint32_t)
{
    CountDrawAfterTeardown();
    g_RunItems.fetch_add(list.m_Count, std::memory_order_relaxed);
}

// The slots hold no references of their own: the clean-up only drops them, and node 0's tells
// when the scene was torn down.
void CleanUpConcurrencyNode(RenderNodeQueue& queue, uint32_t index)
{
    queue.GetNode(index).m_Materials = nullptr;
    queue.GetNode(index).m_MaterialCount = 0;
    if (index == 0)
        g_SceneTeardowns.fetch_add(1, std::memory_order_relaxed);
}

class RenderObjectListConcurrency : public MaterialTestBase
{
protected:
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        ASSERT_NE(m_GraphicsJobs.GetSettings(), nullptr);
        // The shader state copies the setting when it is made.
        DestroyGlobalShaderState();
        ASSERT_TRUE(GetGlobalShaderState().AreGraphicsJobsEnabled());
        m_CasterShader = &LoadShader(kShaderFixtureShadowCaster);
        m_Caster = &MakeMaterial(m_CasterShader);
        m_Caster->EnsureSharedState();
    }
    void TearDown() override
    {
        DestroyGlobalShaderState();
        MaterialTestBase::TearDown();
    }

    /// A view's scene data as culling makes it (per-frame memory, one reference), its queue holding
    /// batchable caster nodes at increasing depth with the counting callbacks.
    SharedSceneData* MakeScene()
    {
        void* block = AllocateMemory(sizeof(SharedSceneData), alignof(SharedSceneData), kMemTempJobAlloc,
            kAllocateOptionNone, __FILE__, __LINE__);
        if (block == nullptr)
            return nullptr;
        SharedSceneData* scene = new (block) SharedSceneData();
        RenderNodeQueue& queue = scene->m_RenderNodeQueue;
        for (uint32_t i = 0; i < kRenderObjectConcurrencyNodes; ++i)
        {
            RenderNode& node = queue.GetNode(uint32_t(queue.AddNode()));
            node.m_RendererData.m_TypeByte = kRendererTypeMesh;
            node.m_RendererData.m_WorldBounds = AABB(Vector3f(0.0f, 0.0f, -1.0f - float(i)), Vector3f(0.5f, 0.5f, 0.5f));
            node.m_MaterialCount = 1;
            node.m_Materials = static_cast<RenderNodeMaterial*>(queue.AllocateNodeData(uint32_t(sizeof(RenderNodeMaterial))));
            node.m_Materials[0] = RenderNodeMaterial {m_Caster->GetSharedState(), -1};
            node.m_DrawCallback = &CountSingleDraw;
            node.m_BatchedDrawCallback = &CountRunDraw;
            node.m_DrawFlags = kRenderNodeDrawFlagBatchable;
            node.m_CleanupCallback = &CleanUpConcurrencyNode;
        }
        return scene;
    }

    void RunFrames(int32_t workers)
    {
        if (workers > 0)
            CreateJobQueue("RenderObjectList Test Jobs", "RenderObjectList Worker", workers);
        const int64_t jobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
        g_SceneTeardowns.store(0);
        g_DrawsAfterTeardown.store(0);
        {
            ClientOverTracingDevice client(kRecordingGfxDeviceThreadedFlag);
            GlobalShaderState context {GlobalShaderState::WorkingCopy {}};
            SharedSceneData* scene = MakeScene();
            ASSERT_NE(scene, nullptr);
            for (int frame = 0; frame < kRenderObjectConcurrencyFrames; ++frame)
            {
                SCOPED_TRACE(frame);
                g_SingleDraws.store(0);
                g_RunItems.store(0);
                g_DrawnFrame.store(frame);
                const RenderNodeQueue& queue = scene->m_RenderNodeQueue;
                RenderShadowCasterQueue(queue, ShaderReplacement {}, frame % 2 == 0, Matrix4x4f::identity, context, scene);
                RenderReplacementQueue(queue, ShaderReplacement {}, Matrix4x4f::identity, context, scene);
                // The camera's render ends: the view lets go while the jobs may still draw.
                scene->Release();
                scene = frame + 1 < kRenderObjectConcurrencyFrames ? MakeScene() : nullptr;
                client.Client().EndAsyncJobFrame();

                // Each caster entry draws once (in a run, or alone when its run is one entry long);
                // each replacement entry alone once per pass of its sub-shader (two).
                EXPECT_EQ(g_RunItems.load() + g_SingleDraws.load(), 3 * kRenderObjectConcurrencyNodes);
                EXPECT_EQ(g_SceneTeardowns.load(), frame + 1) << "the last job let the scene go, once";
                EXPECT_EQ(g_DrawsAfterTeardown.load(), 0u) << "a job drew nodes of a scene already gone";
                if (::testing::Test::HasFatalFailure())
                    break;
            }
            if (scene != nullptr)
                scene->Release();
            client.Client().FinishRendering();
            DestroyClientDevices(client.Client());
            client.Finish();
        }
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobBytes) << "a list, job record or scene was left behind";
        if (workers > 0)
            DestroyJobQueue();
    }

    GraphicsJobsSetting m_GraphicsJobs;
    Shader* m_CasterShader = nullptr;
    Material* m_Caster = nullptr;
};
} // namespace

TEST_F(RenderObjectListConcurrency, ListsDrawnByRenderJobsOnJobThreadsDrawEveryEntryAndLetTheViewsSceneGoOnce)
{
    for (const int32_t workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        RunFrames(workers);
    }
}
