// The deferred shading items' sort against the standard sort with the same comparator on the same
// items (aim: within 1.5x): 20,000 opaque items of 2,000 nodes (64 meshes, 16 materials, a tenth
// statically batched, a quarter lightmapped, view depths up to 400) with coarse distance buckets,
// and one with many equal keys (100 nodes). Each iteration sorts a fresh copy; both sides pay it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredRenderItems.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"

namespace
{
constexpr uint32_t kDeferredSortBenchItems = 20000;

// Each item's nodeIndex points into nodes, so the two vectors belong together: reordering or
// shrinking nodes would leave items naming the wrong node.
struct DeferredSortBench
{
    std::vector<RenderNode> nodes;
    std::vector<RenderObjectData> items;
};

DeferredSortBench MakeDeferredSortBench(uint32_t distinctNodes)
{
    // The fixed seed gives both benchmarks identical items for the same node count, which their
    // ratio depends on. Some draws below are conditional, so adding or moving one changes
    // everything generated after it.
    std::mt19937 random(25110);
    DeferredSortBench bench;
    bench.nodes.resize(distinctNodes);
    std::vector<RenderObjectData> perNode;
    for (uint32_t n = 0; n < distinctNodes; ++n)
    {
        RenderNode& node = bench.nodes[n];
        node.m_MeshBatchID = 1 + random() % 64;
        if (random() % 10 == 0)
        {
            node.m_RendererData.m_StaticBatchSubMeshCount = 1;
            node.m_RendererData.m_StaticBatchFirstSubMesh = uint16_t(random() % 8);
        }
        if (random() % 4 == 0)
            node.m_RendererData.m_LightmapIndex[0] = uint16_t(random() % 4);
        RenderObjectData item;
        item.nodeIndex = n;
        item.renderQueue = 2000;
        item.materialKey = uint32_t(1 + random() % 16) << 20;
        const float depth = std::uniform_real_distribution<float>(0.3f, 400.0f)(random);
        // Negated and squared, so a nearer item has the larger value: depth 2 gives -4, depth 10
        // gives -100.
        item.sortDistance = -depth * depth;
        item.cameraDepth = depth;
        // The batch ID fills the bits from 16 up, so ID 3 gives 0x30000 and nodes sharing a batch
        // ID share this key.
        item.staticBatchKey = node.m_MeshBatchID << 16;
        perNode.push_back(item);
    }
    // Items are drawn with replacement as exact copies of a node's item: about 10 per node with
    // 2,000 nodes, about 200 with 100.
    for (uint32_t i = 0; i < kDeferredSortBenchItems; ++i)
        bench.items.push_back(perNode[random() % perNode.size()]);
    return bench;
}

template<class Sort>
void RunDeferredSort(benchmark::State& state, Sort sort)
{
    const DeferredSortBench bench = MakeDeferredSortBench(uint32_t(state.range(0)));
    // Points into bench.nodes, so bench has to outlive every sort and the check after the loop.
    const DeferredSortState order {true, bench.nodes.data()};
    // Sized up front, so the copy in the timed loop never allocates.
    std::vector<RenderObjectData> work(bench.items.size());
    for (auto _ : state)
    {
        // Without this refill, every iteration after the first would sort input already in order.
        std::copy(bench.items.begin(), bench.items.end(), work.begin());
        sort(work, order);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    // Checks the last iteration's result outside the timing. Items that compare equal may come out
    // in any order.
    const auto less = [&order](const RenderObjectData& a, const RenderObjectData& b) { return CompareDeferredRenderItems(order, a, b); };
    if (!std::is_sorted(work.begin(), work.end(), less))
        state.SkipWithError("the items came out unsorted");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(work.size()));
}

void BM_DeferredItemSort(benchmark::State& state)
{
    RunDeferredSort(state, [](std::vector<RenderObjectData>& items, const DeferredSortState& order) {
        SortDeferredRenderItems(items.data(), items.size(), order);
    });
}

void BM_StdSortDeferredItems(benchmark::State& state)
{
    RunDeferredSort(state, [](std::vector<RenderObjectData>& items, const DeferredSortState& order) {
        std::sort(items.begin(), items.end(),
            [&order](const RenderObjectData& a, const RenderObjectData& b) { return CompareDeferredRenderItems(order, a, b); });
    });
}

// The names must match the registered benchmarks, including the suffix that Arg appends.
const bool g_DeferredSortRatio = BenchmarkTimesReporter::RegisterRatio("BM_DeferredItemSort/2000", "BM_StdSortDeferredItems/2000");
const bool g_DeferredSortEqualKeysRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_DeferredItemSort/100", "BM_StdSortDeferredItems/100");
} // namespace

// The argument arrives as state.range(0), the number of distinct nodes; the item count stays the
// same.
BENCHMARK(BM_DeferredItemSort)->Arg(2000)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdSortDeferredItems)->Arg(2000)->Arg(100)->Unit(benchmark::kMicrosecond);
