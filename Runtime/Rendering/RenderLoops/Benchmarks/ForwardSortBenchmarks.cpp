// The forward loop's items: building them for 10,000 objects (a base pass each, an additive pass
// for every fourth, which has an additional per-pixel light) and sorting them in the opaque
// order, against std::sort of the same items by one precomputed 64-bit key that orders them as
// the first steps of the opaque order do (queue, first items, coarse distance, material, pass).
// The sort alone is measured against it too. Objects come from 16 materials, 3 queues, 8
// lightmaps and distances over 0.5 to 400 units, a tenth statically batched. The build and sort
// fails when a frame after the warm-up allocates or the items come out unsorted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/RenderLoops/Benchmarks/OpaqueSortBenchObjects.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderItems.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

namespace
{
constexpr uint32_t kForwardSortBenchObjects = 10000;

std::atomic<uint64_t> g_ForwardSortAllocations{0};

void CountForwardSortAllocation(size_t, MemLabelIdentifier)
{
    g_ForwardSortAllocations.fetch_add(1, std::memory_order_relaxed);
}

struct ForwardSortBenchScene
{
    ForwardSortBenchScene()
    {
        if (!GetShaderTagRegistry().IsCreated())
            CreateShaderTagRegistry();
        passes = CreateSubShader();
        for (const char* lightMode : {"FORWARDBASE", "SHADOWCASTER", "FORWARDADD"})
        {
            ShaderPass* pass = new ShaderPass(kShaderPassNormal);
            pass->GetTags()[kShaderTagLightMode] = GetShaderTagID(lightMode);
            pass->ReadTags();
            passes->AppendPass(pass);
        }
        MakeOpaqueSortBenchObjects(kForwardSortBenchObjects, 25202, objects, nodes);
        items.reserve(kForwardSortBenchObjects * 2);
    }
    ~ForwardSortBenchScene() { DestroySubShader(passes); }

    void Build()
    {
        items.clear();
        for (uint32_t i = 0; i < kForwardSortBenchObjects; ++i)
        {
            ForwardPassFilter filter;
            filter.hasAdditionalPixelLights = i % 4 == 0;
            AppendForwardObjectItems(*passes, int32_t(i), filter, items);
        }
    }
    ForwardSortContext Context()
    {
        MakeForwardSortRecords(objects.data(), uint32_t(objects.size()), nodes.data(), records);
        return ForwardSortContext {records.data(), true};
    }

    SubShader* passes = nullptr;
    std::vector<RenderObjectData> objects;
    std::vector<RenderNode> nodes;
    dynamic_array<ForwardRenderItem> items{kMemTempAlloc};
    dynamic_array<ForwardSortRecord> records{kMemTempAlloc};
    /// Sized as the forward loop sizes its own before a sort.
    dynamic_array<ForwardOpaqueSortKey> keys{kMemTempAlloc};
};

ForwardSortBenchScene& GetForwardSortBenchScene()
{
    static ForwardSortBenchScene scene;
    return scene;
}

bool ForwardItemsSorted(ForwardSortBenchScene& scene)
{
    const ForwardSortContext context {scene.records.data(), true};
    for (size_t i = 1; i < scene.items.size(); ++i)
    {
        if (CompareOpaqueItems(context, scene.items[i], scene.items[i - 1]))
            return false;
    }
    return true;
}

void BM_ForwardBuildAndSort(benchmark::State& state)
{
    ForwardSortBenchScene& scene = GetForwardSortBenchScene();
    const ForwardSortContext context = scene.Context();
    // The warm-up frame sizes the items; the timed frames must not allocate.
    scene.Build();
    scene.keys.reserve(ForwardOpaqueSortKeyCapacity(scene.items.size()));
    SortForwardRenderItems(context, true, scene.items.data(), uint32_t(scene.items.size()), &scene.keys);
    g_ForwardSortAllocations = 0;
    SetAllocationCountHook(&CountForwardSortAllocation);
    for (auto _ : state)
    {
        scene.Build();
        MakeForwardSortRecords(scene.objects.data(), uint32_t(scene.objects.size()), scene.nodes.data(), scene.records);
        SortForwardRenderItems(context, true, scene.items.data(), uint32_t(scene.items.size()), &scene.keys);
        benchmark::DoNotOptimize(scene.items.data());
    }
    SetAllocationCountHook(nullptr);
    state.counters["allocations/frame"] = double(g_ForwardSortAllocations.load()) / double(state.iterations());
    state.counters["items"] = double(scene.items.size());
    if (g_ForwardSortAllocations.load() != 0)
        state.SkipWithError("a frame after the warm-up allocated");
    if (!ForwardItemsSorted(scene))
        state.SkipWithError("the items came out unsorted");
    state.SetItemsProcessed(int64_t(state.iterations()) * kForwardSortBenchObjects);
}

void BM_ForwardSortOnly(benchmark::State& state)
{
    ForwardSortBenchScene& scene = GetForwardSortBenchScene();
    const ForwardSortContext context = scene.Context();
    scene.Build();
    scene.keys.reserve(ForwardOpaqueSortKeyCapacity(scene.items.size()));
    std::vector<ForwardRenderItem> unsorted(scene.items.begin(), scene.items.end());
    for (auto _ : state)
    {
        std::copy(unsorted.begin(), unsorted.end(), scene.items.begin());
        SortForwardRenderItems(context, true, scene.items.data(), uint32_t(scene.items.size()), &scene.keys);
        benchmark::DoNotOptimize(scene.items.data());
    }
    if (!ForwardItemsSorted(scene))
        state.SkipWithError("the items came out unsorted");
    state.SetItemsProcessed(int64_t(state.iterations()) * kForwardSortBenchObjects);
}

/// The same items under one key: queue, first item, coarse distance, material, pass.
struct KeyedForwardItem
{
    uint64_t key;
    ForwardRenderItem item;
};

void BM_StdSortForwardKeys(benchmark::State& state)
{
    ForwardSortBenchScene& scene = GetForwardSortBenchScene();
    scene.Build();
    std::vector<KeyedForwardItem> unsorted;
    for (const ForwardRenderItem& item : scene.items)
    {
        const RenderObjectData& object = scene.objects[item.objectIndex];
        uint32_t bits;
        std::memcpy(&bits, &object.sortDistance, sizeof(bits));
        const uint64_t key = (uint64_t(uint16_t(object.renderQueue)) << 48) |
            (uint64_t((item.key & kForwardItemFirstOfObject) != 0 ? 0u : 1u) << 47) | (uint64_t(bits >> 24) << 36) |
            (uint64_t(object.materialKey >> 20) << 8) | uint64_t(item.GetPassIndex());
        unsorted.push_back(KeyedForwardItem {key, item});
    }
    std::vector<KeyedForwardItem> work(unsorted.size());
    for (auto _ : state)
    {
        std::copy(unsorted.begin(), unsorted.end(), work.begin());
        std::sort(work.begin(), work.end(), [](const KeyedForwardItem& a, const KeyedForwardItem& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kForwardSortBenchObjects);
}

const bool g_ForwardBuildSortRatio = BenchmarkTimesReporter::RegisterRatio("BM_ForwardBuildAndSort", "BM_StdSortForwardKeys");
const bool g_ForwardSortRatio = BenchmarkTimesReporter::RegisterRatio("BM_ForwardSortOnly", "BM_StdSortForwardKeys");
} // namespace

BENCHMARK(BM_ForwardBuildAndSort)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ForwardSortOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdSortForwardKeys)->Unit(benchmark::kMicrosecond);
