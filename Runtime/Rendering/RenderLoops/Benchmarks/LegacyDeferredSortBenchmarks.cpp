// The legacy deferred path's sort of 10,000 opaque objects (an index list over the forward sort
// records), against std::sort of the same indices by one precomputed 64-bit key that orders them
// as the first steps of the path's order do (queue, static batches first, coarse distance,
// lightmaps, material). Objects come from 16 materials, 3 queues, 8 lightmaps and distances over
// 0.5 to 400 units, a tenth statically batched. The sort fails when the objects come out unsorted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

/// An object's index under one key: queue, static batches first, coarse distance, lightmaps,
/// material.
struct KeyedLegacyObject
{
    uint64_t key;
    uint32_t index;
};

void BM_StdSortLegacyDeferredKeys(benchmark::State& state)
{
    LegacySortBenchScene& scene = GetLegacySortBenchScene();
    std::vector<KeyedLegacyObject> unsorted;
    for (uint32_t i = 0; i < kLegacySortBenchObjects; ++i)
    {
        const ForwardSortRecord& record = scene.records[i];
        uint32_t bits;
        std::memcpy(&bits, &record.sortDistance, sizeof(bits));
        const uint64_t key = (uint64_t(uint16_t(record.renderQueue)) << 48) | (uint64_t(record.staticBatched != 0 ? 0u : 1u) << 47) |
            (uint64_t(bits >> 24) << 36) | (uint64_t(record.lightmaps & 0xFFFFu) << 12) | uint64_t(record.materialKey >> 20);
        unsorted.push_back(KeyedLegacyObject {key, i});
    }
    std::vector<KeyedLegacyObject> work(unsorted.size());
    for (auto _ : state)
    {
        std::copy(unsorted.begin(), unsorted.end(), work.begin());
        std::sort(work.begin(), work.end(), [](const KeyedLegacyObject& a, const KeyedLegacyObject& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLegacySortBenchObjects);
}

const bool g_LegacyDeferredSortRatio = BenchmarkTimesReporter::RegisterRatio("BM_LegacyDeferredSort", "BM_StdSortLegacyDeferredKeys");
} // namespace

BENCHMARK(BM_LegacyDeferredSort)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdSortLegacyDeferredKeys)->Unit(benchmark::kMicrosecond);
