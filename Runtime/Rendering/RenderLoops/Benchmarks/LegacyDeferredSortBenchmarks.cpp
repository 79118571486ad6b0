// The legacy deferred path's sort of 10,000 opaque objects (an index list over the forward sort
// records) against std::sort of the same indices with the path's comparator over the same records:
// the same objects under the whole order. Objects come from 16 materials, 3 queues, 8 lightmaps
// and distances over 0.5 to 400 units, a tenth statically batched. Each iteration sorts a fresh
// copy; both sides pay it. The sort fails when the objects come out unsorted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/RenderLoops/Benchmarks/OpaqueSortBenchObjects.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderItems.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LegacyDeferredRenderOrder.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"

namespace
{
constexpr uint32_t kLegacySortBenchObjects = 10000;

struct LegacySortBenchScene
{
    LegacySortBenchScene()
    {
        MakeOpaqueSortBenchObjects(kLegacySortBenchObjects, 25120, objects, nodes);
        MakeForwardSortRecords(objects.data(), uint32_t(objects.size()), nodes.data(), records);
        for (uint32_t i = 0; i < kLegacySortBenchObjects; ++i)
            unsorted.push_back(i);
    }

    std::vector<RenderObjectData> objects;
    std::vector<RenderNode> nodes;
    dynamic_array<ForwardSortRecord> records {kMemTempAlloc};
    std::vector<uint32_t> unsorted;
};

LegacySortBenchScene& GetLegacySortBenchScene()
{
    static LegacySortBenchScene scene;
    return scene;
}

void BM_LegacyDeferredSort(benchmark::State& state)
{
    LegacySortBenchScene& scene = GetLegacySortBenchScene();
    const LegacyDeferredSortContext context {scene.records.data(), true};
    std::vector<uint32_t> order(scene.unsorted.size());
    for (auto _ : state)
    {
        std::copy(scene.unsorted.begin(), scene.unsorted.end(), order.begin());
        SortLegacyDeferredRenderItems(context, order.data(), uint32_t(order.size()));
        benchmark::DoNotOptimize(order.data());
    }
    for (size_t i = 1; i < order.size(); ++i)
    {
        if (CompareLegacyDeferredRenderItems(context, order[i], order[i - 1]))
        {
            state.SkipWithError("the objects came out unsorted");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLegacySortBenchObjects);
}

void BM_StdSortLegacyDeferredItems(benchmark::State& state)
{
    LegacySortBenchScene& scene = GetLegacySortBenchScene();
    const LegacyDeferredSortContext context {scene.records.data(), true};
    std::vector<uint32_t> order(scene.unsorted.size());
    for (auto _ : state)
    {
        std::copy(scene.unsorted.begin(), scene.unsorted.end(), order.begin());
        std::sort(order.begin(), order.end(),
            [&context](uint32_t a, uint32_t b) { return CompareLegacyDeferredRenderItems(context, a, b); });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLegacySortBenchObjects);
}

const bool g_LegacyDeferredSortRatio = BenchmarkTimesReporter::RegisterRatio("BM_LegacyDeferredSort", "BM_StdSortLegacyDeferredItems");
} // namespace

BENCHMARK(BM_LegacyDeferredSort)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdSortLegacyDeferredItems)->Unit(benchmark::kMicrosecond);
