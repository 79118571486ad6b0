// A pipeline's DrawRenderers against the built-in forward path drawing the same scene, in the same
// run, on the null device: 10,000 visible renderers with the built-in copy material (four render
// queues, so that the opaque order has work to do) in one render node queue, which both draw on
// one thread (no job workers: the selection job runs where it is waited for, the draws where they
// are made), reporting nodes per second per worker:
// - BM_DrawRenderers: one opaque DrawRenderers command, prepared (selection and sort) and drawn;
// - BM_ForwardPathDraw: the forward path of a camera over the same frame's scene data.
// Both fail when a draw misses a node or draws one twice; the command's allocations after the
// warm-up are counted, those of heap labels apart from the job frame's own ("heap allocs/command"),
// which must be none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraRecords.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkBuiltinResources.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/RenderPipeline/DrawRenderersCommand.h"
#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableRenderContext.h"
#include "Runtime/Rendering/RenderPipeline/Tests/DrawRenderersTestSettings.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
constexpr uint32_t kDrawBenchNodes = 10000;
constexpr int32_t kDrawBenchQueues[] = {2000, 2100, 2200, 2450};

std::vector<uint32_t> g_DrawBenchDrawn;
std::atomic<uint64_t> g_DrawBenchAllocations {0};
std::atomic<uint64_t> g_DrawBenchHeapAllocations {0};

void CountDrawBenchNode(const RenderNode*, uint32_t nodeIndex, uint32_t, int32_t)
{
    ++g_DrawBenchDrawn[nodeIndex];
}

void CountDrawBenchRun(const RenderNode*, const RenderNodeList& list, uint32_t)
{
    for (uint32_t i = 0; i < list.m_Count; ++i)
        ++g_DrawBenchDrawn[list.m_Entries[i].m_NodeIndex];
}

void CountDrawBenchAllocation(size_t, MemLabelIdentifier label)
{
    g_DrawBenchAllocations.fetch_add(1, std::memory_order_relaxed);
    // The job frame's allocators are not the heap.
    if (label != kMemTempJobAlloc && label != kMemTempAlloc)
        g_DrawBenchHeapAllocations.fetch_add(1, std::memory_order_relaxed);
}

/// The null device, the built-in copy material in four queues, and a frame's scene data of
/// kDrawBenchNodes mesh nodes spread over a view down +z, for the forward path's loop.
class DrawBenchScene
{
public:
    explicit DrawBenchScene(benchmark::State& state) : m_Resources(state)
    {
        ResolveStaticVertexLayouts();
        Material* copy = m_Resources.Ready() ? GetBlitMaterial(kBlitMaterialCopy) : nullptr;
        Shader* shader = copy != nullptr ? copy->GetShader() : nullptr;
        const ParsedShader* form = shader != nullptr ? shader->GetParsedForm() : nullptr;
        if (form == nullptr || form->GetSubShaderCount() == 0 || form->GetActiveSubShader().GetPassCount() == 0)
        {
            if (m_Resources.Ready())
                state.SkipWithError("no built-in copy material to draw with");
            return;
        }
        for (int32_t queue : kDrawBenchQueues)
        {
            Material* material = Material::CreateMaterial(shader, 0);
            material->SetCustomRenderQueue(queue);
            material->EnsureSharedState();
            m_Materials.push_back(material);
        }
        void* block = AllocateMemory(sizeof(SharedSceneData), alignof(SharedSceneData), kMemRenderer);
        SharedSceneData* data = new (block) SharedSceneData();
        data->m_MemLabel = kMemRenderer;
        CreateRenderLoopData(m_Loop, nullptr, *data);
        data->Release();
        RenderNodeQueue& queue = Nodes();
        for (uint32_t i = 0; i < kDrawBenchNodes; ++i)
        {
            Material& material = *m_Materials[(i * 7u) % m_Materials.size()];
            RenderNode& node = queue.GetNode(uint32_t(queue.AddNode()));
            node.m_RendererData.m_TypeByte = kRendererTypeMesh;
            node.m_RendererData.m_WorldBounds =
                AABB(Vector3f(float(i % 100) * 0.2f - 10.0f, float(i / 100 % 100) * 0.2f - 10.0f, 20.0f + float((i * 7919u) % 997) * 0.01f),
                    Vector3f(0.1f, 0.1f, 0.1f));
            node.m_MaterialCount = 1;
            node.m_Materials = static_cast<RenderNodeMaterial*>(queue.AllocateNodeData(uint32_t(sizeof(RenderNodeMaterial))));
            node.m_Materials[0] = RenderNodeMaterial {material.GetSharedState(), material.GetCustomRenderQueue()};
            node.m_DrawCallback = &CountDrawBenchNode;
            node.m_BatchedDrawCallback = &CountDrawBenchRun;
            node.m_DrawFlags = kRenderNodeDrawFlagBatchable | kRenderNodeDrawFlagNotStaticBatched;
        }
        m_Camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
        m_Camera->Reset();
        m_Ready = true;
    }
    ~DrawBenchScene()
    {
        if (SharedSceneData* data = m_Loop.GetFrameSceneData())
        {
            // The nodes hold no references of their own.
            RenderNodeQueue& queue = data->m_RenderNodeQueue;
            for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
            {
                queue.GetNode(i).m_Materials = nullptr;
                queue.GetNode(i).m_MaterialCount = 0;
            }
            ReleaseRenderLoopData(m_Loop);
        }
        if (m_Camera != nullptr)
            DestroyObjectInstance(m_Camera);
        for (Material* material : m_Materials)
            DestroyObjectInstance(material);
        ForgetBlitMaterials();
    }
    bool Ready() const { return m_Ready; }
    RenderNodeQueue& Nodes() { return m_Loop.GetFrameSceneData()->m_RenderNodeQueue; }
    SharedSceneData& Data() { return *m_Loop.GetFrameSceneData(); }
    RenderLoop& Loop() { return m_Loop; }
    Camera& GetCamera() { return *m_Camera; }

private:
    CoreBenchmarkBuiltinResources m_Resources;
    std::vector<Material*> m_Materials;
    RenderLoop m_Loop {kMemRenderer};
    Camera* m_Camera = nullptr;
    bool m_Ready = false;
};

/// Fails the benchmark unless every node was drawn exactly `times` times.
void CheckEveryNodeDrawn(benchmark::State& state, uint64_t times)
{
    for (uint32_t count : g_DrawBenchDrawn)
        if (count != times)
        {
            state.SkipWithError("a node was missed or drawn more than once a frame");
            return;
        }
}

void ReportNodesPerWorker(benchmark::State& state)
{
    // One thread draws: the null device runs the render jobs where they are handed over.
    state.counters["nodes/s/worker"] =
        benchmark::Counter(double(kDrawBenchNodes) * double(state.iterations()), benchmark::Counter::kIsRate);
}

/// The camera's opaque DrawRenderers as a pipeline records it: pass "Always", the opaque range,
/// sorted by queue and then nearest first.
DrawRenderersCommand MakeOpaqueCommand(Camera& camera)
{
    const DrawRenderersSettings settings =
        MakeAlwaysPassDrawSettings(camera.GetWorldToCameraMatrix(), 2500, kDrawSortRenderQueue | kDrawSortDistance);
    DrawRenderersCommand command {};
    std::memcpy(command.settings, &settings, sizeof(settings));
    return command;
}

void BM_DrawRenderers(benchmark::State& state)
{
    SetGfxDevice(CreateNullGfxDevice());
    {
        DrawBenchScene scene(state);
        if (scene.Ready())
        {
            DrawRenderersCommand command = MakeOpaqueCommand(scene.GetCamera());
            const auto drawOnce = [&] {
                JobBatchDispatcher dispatcher;
                DrawRenderersJob* job = PrepareDrawRenderersJob(command, scene.Data(), dispatcher);
                dispatcher.KickJobs();
                DrawRenderersCommand::Draw(job);
            };
            g_DrawBenchDrawn.assign(kDrawBenchNodes, 0);
            drawOnce();
            CheckEveryNodeDrawn(state, 1);
            g_DrawBenchDrawn.assign(kDrawBenchNodes, 0);
            g_DrawBenchAllocations = 0;
            g_DrawBenchHeapAllocations = 0;
            SetAllocationCountHook(&CountDrawBenchAllocation);
            for (auto _ : state)
                drawOnce();
            SetAllocationCountHook(nullptr);
            const double commands = double(state.iterations());
            state.counters["allocs/command"] = double(g_DrawBenchAllocations.load()) / commands;
            state.counters["heap allocs/command"] = double(g_DrawBenchHeapAllocations.load()) / commands;
            CheckEveryNodeDrawn(state, uint64_t(state.iterations()));
            if (g_DrawBenchHeapAllocations.load() != 0)
                state.SkipWithError("a command after the warm-up allocated from the heap");
            ReportNodesPerWorker(state);
        }
    }
    DestroyMainGfxDevice();
}

void BM_ForwardPathDraw(benchmark::State& state)
{
    SetGfxDevice(CreateNullGfxDevice());
    {
        DrawBenchScene scene(state);
        if (scene.Ready())
        {
            const auto drawOnce = [&] {
                CullResults results;
                CameraShadowCache shadows;
                RenderSceneForCamera(scene.Loop(), 1, results, shadows, scene.GetCamera());
            };
            g_DrawBenchDrawn.assign(kDrawBenchNodes, 0);
            drawOnce();
            CheckEveryNodeDrawn(state, 1);
            g_DrawBenchDrawn.assign(kDrawBenchNodes, 0);
            for (auto _ : state)
                drawOnce();
            CheckEveryNodeDrawn(state, uint64_t(state.iterations()));
            ReportNodesPerWorker(state);
        }
    }
    DestroyMainGfxDevice();
}

const bool s_DrawRenderersRatio = BenchmarkTimesReporter::RegisterRatio("BM_DrawRenderers", "BM_ForwardPathDraw");
} // namespace

BENCHMARK(BM_DrawRenderers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForwardPathDraw)->Unit(benchmark::kMillisecond);
