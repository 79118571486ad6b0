// The render-object lists' sort against the standard sort on the same entries and order (aim:
// within 1.5x). The entries are a shadow-caster list as a scene gives it: 20,000 entries whose keys
// come from nodes of 64 meshes and 16 materials over a range of view depths, and one with many
// equal keys (200 entries per key). Each iteration sorts a fresh copy of the unsorted entries; both
// sides pay the copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectList.h"

namespace
{
constexpr uint32_t kRenderObjectBenchEntries = 20000;

/// The unsorted entries: the keys of `distinctNodes` nodes' keys spread over the entries.
std::vector<ShadowCasterRenderEntry> MakeRenderObjectBenchEntries(uint32_t distinctNodes)
{
    std::mt19937 random(25103);
    std::vector<ShadowCasterRenderEntry> nodes;
    for (uint32_t n = 0; n < distinctNodes; ++n)
    {
        RenderNode node;
        node.m_MeshBatchID = 1 + random() % 64;
        const int32_t material = int32_t(2 * (1 + random() % 16));
        const float depth = -std::uniform_real_distribution<float>(0.3f, 400.0f)(random);
        ShadowCasterRenderEntry entry {};
        entry.sortKey = ComputeRenderObjectSortKey(node, 0, material, depth);
        entry.nodeIndex = n;
        entry.materialSlot = int32_t(random() % 3);
        nodes.push_back(entry);
    }
    std::vector<ShadowCasterRenderEntry> entries;
    for (uint32_t i = 0; i < kRenderObjectBenchEntries; ++i)
        entries.push_back(nodes[random() % nodes.size()]);
    return entries;
}

template<class Sort>
void RunRenderObjectSort(benchmark::State& state, Sort sort)
{
    const std::vector<ShadowCasterRenderEntry> input = MakeRenderObjectBenchEntries(uint32_t(state.range(0)));
    std::vector<ShadowCasterRenderEntry> work(input.size());
    for (auto _ : state)
    {
        std::copy(input.begin(), input.end(), work.begin());
        sort(work);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    if (!std::is_sorted(work.begin(), work.end(), &ShadowCasterRenderEntryLess))
        state.SkipWithError("the entries came out unsorted");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void BM_RenderObjectListSort(benchmark::State& state)
{
    RunRenderObjectSort(state, [](std::vector<ShadowCasterRenderEntry>& entries) {
        SortShadowCasterEntries(entries.data(), uint32_t(entries.size()));
    });
}

void BM_StdSortRenderObjects(benchmark::State& state)
{
    RunRenderObjectSort(state, [](std::vector<ShadowCasterRenderEntry>& entries) {
        std::sort(entries.begin(), entries.end(), &ShadowCasterRenderEntryLess);
    });
}

const bool g_RenderObjectSortRatio = BenchmarkTimesReporter::RegisterRatio("BM_RenderObjectListSort/20000", "BM_StdSortRenderObjects/20000");
const bool g_RenderObjectSortEqualKeysRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_RenderObjectListSort/100", "BM_StdSortRenderObjects/100");
} // namespace

BENCHMARK(BM_RenderObjectListSort)->Arg(20000)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdSortRenderObjects)->Arg(20000)->Arg(100)->Unit(benchmark::kMicrosecond);
