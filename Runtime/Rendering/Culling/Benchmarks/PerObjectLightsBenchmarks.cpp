// Per-object light lists against their plain peer in the same run: 10,000 render nodes and 64
// point lights, in light-node pairs per second, built as jobs on no worker (this thread), 1, 3
// and 7 workers against a plain nested loop on one thread that makes the same layer and bounds
// tests and keeps each node's lights sorted; with the heap allocations a warm frame makes outside
// "TempJobAlloc" (the aim is 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/PerObjectLights.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
// Atomic because the build's jobs may allocate on several worker threads at once while the hook is
// set. Relaxed order is enough: the number is read only after the last build's fence has been
// waited for.
std::atomic<uint64_t> g_PerObjectLightsBenchAllocations{0};

// Two labels are left out of the count: kMemTempJobAlloc, the per-frame job memory, and also
// kMemThread. An allocation under another label adds one, whatever its size.
void CountPerObjectLightsBenchAllocation(size_t, MemLabelIdentifier label)
{
    if (label != kMemTempJobAlloc && label != kMemThread)
        g_PerObjectLightsBenchAllocations.fetch_add(1, std::memory_order_relaxed);
}

// Nodes scattered in a 200 m cube and point lights of 10 to 30 m among them: each node sees a few.
struct PerObjectLightsBenchScene
{
    PerObjectLightsBenchScene(int32_t nodeCount, int32_t lightCount)
    {
        // The fixed seed gives the same nodes and lights in each run, so times from different runs
        // measure the same work.
        std::mt19937 random(23125);
        std::uniform_real_distribution<float> position(-100.0f, 100.0f);
        std::uniform_real_distribution<float> range(10.0f, 30.0f);
        queue.AddNodes(static_cast<uint32_t>(nodeCount));
        for (int32_t n = 0; n < nodeCount; ++n)
        {
            RenderNode& node = queue.GetNode(static_cast<uint32_t>(n));
            const Vector3f center(position(random), position(random), position(random));
            node.m_RendererData.m_WorldMatrix.SetTR(center, Quaternionf());
            node.m_RendererData.m_LocalBounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
            // The world box is written by hand beside the matrix and the local box. The light
            // tests read all three, so a change to one must be carried to the others.
            node.m_RendererData.m_WorldBounds = AABB(center, Vector3f(1, 1, 1));
            // Layers run from 0 to 3. Together with the mask 0x5 below, which holds bits 0 and 2,
            // this lets the layer test reject pairs: every fifth light (13 of 64) reaches only the
            // nodes on layers 0 and 2, half of them.
            node.m_Layer = n % 4;
        }
        for (int32_t l = 0; l < lightCount; ++l)
        {
            SharedLightData* data = SharedLightData::Create(kMemDefault);
            data->Reset();
            data->m_Range = range(random);
            // Intensities cycle through 1, 2 and 3, so a node's nearest light is not always its
            // most important one and the sort has real work.
            data->m_Intensity = 1.0f + float(l % 3);
            data->m_CullingMask = l % 5 == 0 ? 0x5u : 0xFFFFFFFFu;
            VisibleLight visible;
            visible.m_LightData = data;
            visible.m_Position = Vector3f(position(random), position(random), position(random));
            visible.m_Range = data->m_Range;
            // The box that just encloses the light's sphere: its half size is the range on each
            // axis.
            visible.m_WorldBounds = AABB(visible.m_Position, Vector3f(data->m_Range, data->m_Range, data->m_Range));
            lights.m_Lights.push_back(visible);
        }
        lights.m_KindCounts[2] = static_cast<uint64_t>(lightCount);
    }
    ~PerObjectLightsBenchScene() { SharedLightDataArray::Release(lights.m_Lights); }

    RenderNodeQueue queue{kMemTempJobAlloc};
    VisibleLightList lights;
};

// The first call's counts decide the scene, and later calls get that same scene whatever they
// pass. Benchmarks that share it must therefore be registered with the same node and light counts.
PerObjectLightsBenchScene& GetPerObjectLightsBenchScene(int32_t nodes, int32_t lights)
{
    // Kept for the run: the program's memory manager outlives no static destructor.
    static PerObjectLightsBenchScene* s_Scene = new PerObjectLightsBenchScene(nodes, lights);
    return *s_Scene;
}

void BuildPerObjectLightsForBench(PerObjectLightsBenchScene& scene, PerObjectLightsOutput& output)
{
    JobFence fence;
    SchedulePerObjectLights(1, scene.queue, scene.lights, output, fence);
    // The jobs read the scene and write the output, so the wait must come before the caller
    // touches either. It also makes the timed span cover the whole build and not just the
    // scheduling.
    SyncFence(fence);
}

void BM_PerObjectLights(benchmark::State& state)
{
    const int32_t nodes = int32_t(state.range(0));
    const int32_t lightCount = int32_t(state.range(1));
    const int32_t workers = int32_t(state.range(2));
    PerObjectLightsBenchScene& scene = GetPerObjectLightsBenchScene(nodes, lightCount);
    if (workers > 0) // 0: no queue, the jobs run on this thread
        CreateJobQueue("Per Object Lights Bench Jobs", "Per Object Lights Worker", workers);
    PerObjectLightsOutput output;
    // A first build outside the timing lets the output reach its full size, so the loop measures
    // warm frames only.
    BuildPerObjectLightsForBench(scene, output);
    // The last offset is the total number of entries. With offsets 0, 2, 2, 5 the first node has
    // two lights, the second none and the third three, five in all.
    const uint32_t entries = output.offsets.empty() ? 0u : output.offsets.back();
    // Reset before the hook is set, so the count starts with the first timed build and leaves the
    // warm one out.
    g_PerObjectLightsBenchAllocations = 0;
    SetAllocationCountHook(&CountPerObjectLightsBenchAllocation);
    for (auto _ : state)
    {
        BuildPerObjectLightsForBench(scene, output);
        benchmark::DoNotOptimize(output.entries.data());
    }
    // The hook goes before the queue is destroyed and the counters are filled, so neither can add
    // to the frame's count.
    SetAllocationCountHook(nullptr);
    if (workers > 0)
        DestroyJobQueue();
    // 10,000 nodes by 64 lights make 640,000 pairs in one iteration, so a build of 2 ms reports
    // 320 million pairs per second. Pairs that a test rejects count too.
    state.counters["pairs/s"] =
        benchmark::Counter(double(nodes) * double(lightCount) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["entries"] = double(entries);
    state.counters["allocs/frame"] = double(g_PerObjectLightsBenchAllocations.load()) / double(state.iterations());
    // A build that matched nothing would look very fast, so it is reported as an error and not as
    // a time.
    if (entries == 0)
        state.SkipWithError("no node received a light");
}

void BM_PerObjectLightsNestedLoop(benchmark::State& state)
{
    const int32_t nodes = int32_t(state.range(0));
    const int32_t lightCount = int32_t(state.range(1));
    PerObjectLightsBenchScene& scene = GetPerObjectLightsBenchScene(nodes, lightCount);
    std::vector<LightEntry> entries;
    // One more offset than nodes: node n owns the entries from offsets[n] up to, but not
    // including, offsets[n + 1], which also holds for the last node.
    std::vector<uint32_t> offsets(static_cast<size_t>(nodes) + 1);
    // Room for eight lights per node, 80,000 entries. Should a pass need more, the vector grows
    // once and clear() keeps that capacity for the later passes.
    entries.reserve(static_cast<size_t>(nodes) * 8);
    for (auto _ : state)
    {
        entries.clear();
        for (int32_t n = 0; n < nodes; ++n)
        {
            const RenderNode& node = scene.queue.GetNode(static_cast<uint32_t>(n));
            offsets[n] = static_cast<uint32_t>(entries.size());
            // Layer 2 gives 0x4, which the mask 0x5 contains; layer 1 gives 0x2, which it does
            // not.
            const uint32_t layerBit = 1u << node.m_Layer;
            for (int32_t l = 0; l < lightCount; ++l)
            {
                const VisibleLight& light = scene.lights.m_Lights[l];
                if ((light.m_LightData->m_CullingMask & layerBit) == 0)
                    continue;
                const Sphere sphere(light.m_Position, light.m_Range);
                // The world box goes first: when it misses the sphere, the test that needs the
                // node's matrix is skipped.
                if (!IntersectSphereAABB(node.m_RendererData.m_WorldBounds, sphere) ||
                    !IntersectSphereTransformedAABB(node.m_RendererData.m_LocalBounds, node.GetWorldMatrix(), 0, sphere))
                    continue;
                // Importance falls with the squared distance from the light to the box's centre.
                // Intensity 2, range 20 and a squared distance of 16 give 2 / (25 * 16 / 400 + 1)
                // = 1. At distance 0 it is the intensity itself.
                const Vector3f offset = node.m_RendererData.m_WorldBounds.m_Center - light.m_Position;
                const float d2 = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
                entries.push_back({l, light.m_LightData->m_Intensity / (25.0f * d2 / (light.m_Range * light.m_Range) + 1.0f)});
            }
            // Sorts only this node's slice, most important light first. Lights of equal importance
            // may end in either order.
            std::sort(entries.begin() + offsets[n], entries.end(),
                [](const LightEntry& a, const LightEntry& b) { return a.importance > b.importance; });
        }
        offsets[nodes] = static_cast<uint32_t>(entries.size());
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["pairs/s"] =
        benchmark::Counter(double(nodes) * double(lightCount) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["entries"] = double(offsets[nodes]);
}

// The initialiser runs before main, which is how the ratio gets registered. The names must match
// the registrations below: UseRealTime adds "/real_time" to the job runs, while the nested loop
// has no such suffix.
const bool kPerObjectLightsRatioOne = BenchmarkTimesReporter::RegisterRatio(
    "BM_PerObjectLights/10000/64/1/real_time", "BM_PerObjectLightsNestedLoop/10000/64");
const bool kPerObjectLightsRatioSeven = BenchmarkTimesReporter::RegisterRatio(
    "BM_PerObjectLights/10000/64/7/real_time", "BM_PerObjectLightsNestedLoop/10000/64");
// The speed-up of none, 3 and 7 workers: one worker's time over theirs.
const bool kPerObjectLightsSpeedUpNone = BenchmarkTimesReporter::RegisterRatio(
    "BM_PerObjectLights/10000/64/1/real_time", "BM_PerObjectLights/10000/64/0/real_time");
const bool kPerObjectLightsSpeedUpThree = BenchmarkTimesReporter::RegisterRatio(
    "BM_PerObjectLights/10000/64/1/real_time", "BM_PerObjectLights/10000/64/3/real_time");
const bool kPerObjectLightsSpeedUpSeven = BenchmarkTimesReporter::RegisterRatio(
    "BM_PerObjectLights/10000/64/1/real_time", "BM_PerObjectLights/10000/64/7/real_time");
} // namespace

// Wall time, because the work happens on other threads and this thread's CPU time would miss it.
BENCHMARK(BM_PerObjectLights)->ArgsProduct({{10000}, {64}, {0, 1, 3, 7}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PerObjectLightsNestedLoop)->Args({10000, 64})->Unit(benchmark::kMillisecond);
