// The render batcher's Add as the loops call it, once per drawn item, on the null device: 4096
// items under one applied pass, in runs of 64 that end where the batch key changes, against the
// plain append of the same items to a dynamic_array (the least a batcher that keeps its items can
// do). The ratio is what the run decision costs per item (aim: within 3x). The batcher reads each
// item's node, the append does not: with the items spread over 128 nodes (/128) the nodes stay in
// the cache, as in a loop that has just read each node for its own continuation test; over 4096
// nodes (/4096) every node comes from memory once per pass, which the batcher alone pays. The
// batched-draw callback only counts: the benchmark fails unless it is called exactly once per run
// and sees every item.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkBuiltinResources.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
constexpr uint32_t kBatcherBenchItems = 4096;
constexpr uint32_t kBatcherBenchRunLength = 64;
constexpr uint32_t kBatcherBenchRuns = kBatcherBenchItems / kBatcherBenchRunLength;

uint64_t g_BatcherBenchRuns = 0;
uint64_t g_BatcherBenchRunItems = 0;
uint64_t g_BatcherBenchSingles = 0;

void CountBatcherBenchRun(const RenderNode*, const RenderNodeList& list, uint32_t)
{
    ++g_BatcherBenchRuns;
    g_BatcherBenchRunItems += list.m_Count;
}

void CountBatcherBenchSingle(const RenderNode*, uint32_t, uint32_t, int32_t)
{
    ++g_BatcherBenchSingles;
}

/// The frame's nodes: `nodeCount` batchable mesh nodes with the counting callbacks, in groups of
/// one run length sharing a batch key (the renderer word), and the items that draw them: each run
/// of items takes the next group, from the first again after the last.
struct BatcherBenchNodes
{
    explicit BatcherBenchNodes(uint32_t nodeCount)
    {
        nodes.resize(nodeCount);
        for (uint32_t i = 0; i < nodeCount; ++i)
        {
            RenderNode& node = nodes[i];
            node.m_RendererData.m_TypeByte = kRendererTypeMesh;
            node.m_DrawCallback = &CountBatcherBenchSingle;
            node.m_BatchedDrawCallback = &CountBatcherBenchRun;
            node.m_DrawFlags = kRenderNodeDrawFlagBatchable | kRenderNodeDrawFlagNotStaticBatched;
            node.m_RendererWord = i / kBatcherBenchRunLength;
        }
        const uint32_t groups = nodeCount / kBatcherBenchRunLength;
        for (uint32_t i = 0; i < kBatcherBenchItems; ++i)
            items.push_back(RenderBatcherItem {(i / kBatcherBenchRunLength) % groups * kBatcherBenchRunLength + i % kBatcherBenchRunLength, 0});
    }
    std::vector<RenderNode> nodes;
    std::vector<RenderBatcherItem> items;
};

void BM_RenderBatcherAdd(benchmark::State& state)
{
    SetGfxDevice(CreateNullGfxDevice());
    {
        CoreBenchmarkBuiltinResources resources(state);
        ResolveStaticVertexLayouts();
        Material* material = resources.Ready() ? GetBlitMaterial(kBlitMaterialCopy) : nullptr;
        Shader* shader = material != nullptr ? material->GetShader() : nullptr;
        const ParsedShader* form = shader != nullptr ? shader->GetParsedForm() : nullptr;
        if (form == nullptr || form->GetSubShaderCount() == 0 || form->GetActiveSubShader().GetPassCount() == 0)
        {
            if (resources.Ready())
                state.SkipWithError("no built-in copy material to apply a pass of");
        }
        else
        {
            const BatcherBenchNodes frame(uint32_t(state.range(0)));
            GlobalShaderState context;
            RenderBatcher batcher(frame.nodes.data(), false, false, false);
            MaterialSharedState* sharedState = material->AcquireSharedData();
            batcher.ApplyShaderPass(context, *sharedState, shader, form->GetActiveSubShader().GetPass(0), 0,
                kRenderBatcherMayJoin, false);
            sharedState->Release();
            if ((batcher.GetPassFlags() & kRenderBatcherPassResultBit0) == 0)
                state.SkipWithError("the copy pass did not apply with a vertex position");
            g_BatcherBenchRuns = g_BatcherBenchRunItems = g_BatcherBenchSingles = 0;
            for (auto _ : state)
            {
                for (const RenderBatcherItem& item : frame.items)
                    batcher.Add(item);
                batcher.Flush();
            }
            const uint64_t iterations = uint64_t(state.iterations());
            if (g_BatcherBenchRuns != iterations * kBatcherBenchRuns ||
                g_BatcherBenchRunItems != iterations * kBatcherBenchItems || g_BatcherBenchSingles != 0)
                state.SkipWithError("the batched draws were not one per run");
            state.counters["multi-draws/run"] = double(g_BatcherBenchRuns) / double(iterations * kBatcherBenchRuns);
            state.SetItemsProcessed(int64_t(iterations * kBatcherBenchItems));
        }
        if (material != nullptr)
            DestroyObjectInstance(material);
        ForgetBlitMaterials();
    }
    DestroyMainGfxDevice();
}

void BM_DynamicArrayAppend(benchmark::State& state)
{
    const BatcherBenchNodes frame(kBatcherBenchItems);
    dynamic_array<RenderBatcherItem> pending(kMemTempAlloc);
    pending.reserve(kRenderBatcherReservedItems);
    for (auto _ : state)
    {
        for (const RenderBatcherItem& item : frame.items)
            pending.push_back(item);
        benchmark::DoNotOptimize(pending.data());
        pending.clear();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatcherBenchItems);
}

const bool g_RenderBatcherAddRatio = BenchmarkTimesReporter::RegisterRatio("BM_RenderBatcherAdd/128", "BM_DynamicArrayAppend");
const bool g_RenderBatcherAddColdRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_RenderBatcherAdd/4096", "BM_DynamicArrayAppend");
} // namespace

BENCHMARK(BM_RenderBatcherAdd)->Arg(128)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DynamicArrayAppend)->Unit(benchmark::kMicrosecond);
