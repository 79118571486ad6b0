// The intermediate renderers of one frame against the general heap in the same run: 10,000 mesh
// renderers created into the list every camera sees and destroyed when the frame ends, on the null
// device, against 10,000 blocks of the same size allocated and freed through the engine's heap
// with their pointers kept in an array. The counter "allocs/frame" counts the heap allocations a
// frame makes after the warming frame (the pool's chunks and the list's arrays stay): the aim is 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Core/Benchmarks/RendererBenchQuad.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Core/MeshIntermediateRenderer.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"

namespace
{
constexpr int32_t kIntermediateBenchRenderers = 10000;

std::atomic<uint64_t> g_IntermediateBenchAllocations{0};

void CountIntermediateBenchAllocation(size_t, MemLabelIdentifier)
{
    g_IntermediateBenchAllocations.fetch_add(1, std::memory_order_relaxed);
}

struct IntermediateBenchScene
{
    NullGfxDevice* device = nullptr;
    Mesh* mesh = nullptr;
    std::vector<Matrix4x4f> matrices;
};

IntermediateBenchScene& GetIntermediateBenchScene()
{
    static IntermediateBenchScene* scene = [] {
        auto* made = new IntermediateBenchScene();
        made->device = CreateNullGfxDevice();
        SetGfxDevice(made->device);
        made->mesh = MakeRendererBenchQuad();
        made->mesh->UpdateDeviceBuffers(*made->device);
        for (int32_t i = 0; i < kIntermediateBenchRenderers; ++i)
        {
            Matrix4x4f matrix = Matrix4x4f::identity;
            matrix.m_Data[12] = float(i % 100);
            matrix.m_Data[13] = float(i / 100);
            made->matrices.push_back(matrix);
        }
        return made;
    }();
    SetGfxDevice(scene->device);
    return *scene;
}

void DrawIntermediateBenchFrame(IntermediateBenchScene& scene)
{
    for (const Matrix4x4f& matrix : scene.matrices)
        CreateMeshIntermediateRenderer(matrix, scene.mesh, 0, 0, 1, true, 0, IntermediateRenderer::kNoCameraSceneCullingMask,
            nullptr);
    GetRendererRegistry().ClearIntermediateRenderers();
}

template <class Frame>
void RunCountedIntermediateBenchFrames(benchmark::State& state, Frame&& frame)
{
    frame();
    g_IntermediateBenchAllocations = 0;
    SetAllocationCountHook(&CountIntermediateBenchAllocation);
    for (auto _ : state)
    {
        frame();
        benchmark::ClobberMemory();
    }
    SetAllocationCountHook(nullptr);
    state.counters["allocs/frame"] = double(g_IntermediateBenchAllocations.load()) / double(state.iterations());
    state.counters["time/renderer"] = benchmark::Counter(double(kIntermediateBenchRenderers) * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_IntermediateMeshRenderersPerFrame(benchmark::State& state)
{
    IntermediateBenchScene& scene = GetIntermediateBenchScene();
    RunCountedIntermediateBenchFrames(state, [&scene] { DrawIntermediateBenchFrame(scene); });
    if (GetRendererRegistry().GetIntermediateRenderers().GetCount() != 0)
        state.SkipWithError("the frame's renderers were not destroyed");
}

void BM_HeapBlocksPerFrame(benchmark::State& state)
{
    std::vector<void*> blocks;
    blocks.reserve(kIntermediateBenchRenderers);
    RunCountedIntermediateBenchFrames(state, [&blocks] {
        for (int32_t i = 0; i < kIntermediateBenchRenderers; ++i)
            blocks.push_back(AllocateMemory(sizeof(MeshIntermediateRenderer), 16, kMemRenderer));
        benchmark::DoNotOptimize(blocks.data());
        for (void* block : blocks)
            FreeMemory(block, kMemRenderer);
        blocks.clear();
    });
}

const bool g_IntermediateRendererRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_IntermediateMeshRenderersPerFrame", "BM_HeapBlocksPerFrame");
} // namespace

BENCHMARK(BM_IntermediateMeshRenderersPerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeapBlocksPerFrame)->Unit(benchmark::kMicrosecond);
