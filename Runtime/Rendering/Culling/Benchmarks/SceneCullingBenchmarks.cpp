// Scene culling against its plain peers in the same run, on the null device:
// - node culling of 100,000 and 1,000,000 nodes on 1, 3 and 7 workers, in ns per node, against a
//   tight loop that tests the same bounds against the same 6 planes on one thread and against
//   memcpy of the node and bounds arrays (the bandwidth limit); the ratios show the scaling;
// - the render node queue build for 100,000 visible mesh renderers on 1, 3 and 7 workers, in nodes
//   per second, against memcpy of as many node-sized records, with the heap allocations a frame
//   makes outside "TempJobAlloc" (after a warming frame; the aim is 0) and the queue's pages;
// - that queue's clean-up on the main thread against the same memcpy.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Core/Benchmarks/RendererBenchCulling.h"
#include "Runtime/Rendering/Core/Benchmarks/RendererBenchQuad.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/RenderNodeQueueBuild.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"

namespace
{
constexpr int kQueueBenchRenderers = 100000;

// The two arrays run in parallel: index i names the same node in both, so they must keep equal
// length and order.
struct CullBenchNodes
{
    std::vector<CullingNode> nodes;
    std::vector<AABB> bounds;
    Plane planes[6];
};

// Nodes spread around a camera that looks down +z: about a fifth of them in its frustum.
CullBenchNodes& GetCullBenchNodes(int64_t count)
{
    static RendererBenchCullTarget s_Renderer;
    static CullBenchNodes s_Small;
    static CullBenchNodes s_Large;
    // One slot serves counts up to 100,000 and the other the larger ones, so both registered sizes
    // stay built side by side. Another count in the same slot would rebuild it and change the data
    // behind references handed out earlier.
    CullBenchNodes& nodes = count <= 100000 ? s_Small : s_Large;
    if (static_cast<int64_t>(nodes.nodes.size()) == count)
        return nodes;
    std::mt19937 random(23122);
    std::uniform_real_distribution<float> position(-200.0f, 200.0f);
    // All nodes point at the same static renderer, so what is measured is the bounds test and the
    // lists, not the cost of reaching many different renderers.
    nodes.nodes.assign(static_cast<size_t>(count), CullingNode(&s_Renderer, 0));
    nodes.bounds.resize(static_cast<size_t>(count));
    // Centres span -200 to 200 on x and z but only -40 to 40 on y, a flat field like a landscape,
    // and each box is 2 units wide.
    for (AABB& box : nodes.bounds)
        box = AABB(Vector3f(position(random), position(random) * 0.2f, position(random)), Vector3f(1.0f, 1.0f, 1.0f));
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 300.0f);
    // The projection looks down -z, so z is negated first: a box at z = 100 goes in as -100 and
    // lies between the near plane at 0.3 and the far plane at 300.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    ExtractProjectionPlanes(projection * flip, nodes.planes);
    return nodes;
}

void FillCullBenchResults(CullResults& results, CullBenchNodes& nodes)
{
    // The lists must be set before the output is allocated, because the capacity of each index
    // list comes from its node count. All nodes go into the dynamic list; occlusion plays no part.
    SetRendererBenchCulling(results, nodes.planes, kSceneNodeListDynamic, nodes.bounds, nodes.nodes);
    results.AllocateCullingOutput(results.m_Parameters.m_SceneNodeLists);
}

void ReportNanosecondsPerNode(benchmark::State& state, int64_t count)
{
    // A rate counts nodes per second, and the invert flag turns it into seconds per node: 2 ms for
    // 1,000,000 nodes gives 2e-9, which is 2 ns.
    state.counters["ns/node"] = benchmark::Counter(double(count) * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CullNodes(benchmark::State& state)
{
    const int64_t count = state.range(0);
    const int32_t workers = int32_t(state.range(1));
    CullBenchNodes& nodes = GetCullBenchNodes(count);
    if (workers > 0) // 0: no queue, the jobs run on this thread
        CreateJobQueue("Cull Bench Jobs", "Cull Worker", workers);
    int64_t visible = 0;
    for (auto _ : state)
    {
        // A fresh record for each iteration, as for each culled view. Its construction, the
        // allocation of its lists and its destruction are all inside the measured time.
        CullResults results;
        FillCullBenchResults(results, nodes);
        ScheduleSceneNodeCulling(results, results.m_Parameters, results.m_Output);
        // The jobs write the visible list, so its size may be read only after this wait.
        SyncFence(results.m_SceneCullingFence);
        visible = results.m_Output.m_Visible[kSceneNodeListDynamic].m_Size;
    }
    DestroyJobQueue();
    ReportNanosecondsPerNode(state, count);
    // The count from the last iteration, to be held against the one the tight loop reports for the
    // same nodes.
    state.counters["visible"] = double(visible);
}

void BM_TightPlaneLoop(benchmark::State& state)
{
    const int64_t count = state.range(0);
    CullBenchNodes& nodes = GetCullBenchNodes(count);
    // Sized for the case that every node is visible, so the loop can write without a capacity
    // check.
    std::vector<int32_t> visible(static_cast<size_t>(count));
    int32_t kept = 0;
    for (auto _ : state)
    {
        // Reset on each pass, so the reported number is that of one pass and not a sum.
        kept = 0;
        for (int64_t i = 0; i < count; ++i)
        {
            // Keeps the surviving indices packed and in rising order: if boxes 0, 2 and 5 pass,
            // the list starts 0, 2, 5 and kept is 3.
            if (IntersectAABBFrustum(nodes.bounds[size_t(i)], nodes.planes))
                visible[size_t(kept++)] = int32_t(i);
        }
        benchmark::DoNotOptimize(visible.data());
    }
    ReportNanosecondsPerNode(state, count);
    state.counters["visible"] = double(kept);
}

// Copies both arrays in full without looking at a value, which shows how long merely moving this
// much data takes. Reported per node, so it lines up with the culling figures.
void BM_MemcpyNodesAndBounds(benchmark::State& state)
{
    const int64_t count = state.range(0);
    CullBenchNodes& nodes = GetCullBenchNodes(count);
    std::vector<CullingNode> nodeCopy(nodes.nodes.size());
    std::vector<AABB> boundsCopy(nodes.bounds.size());
    for (auto _ : state)
    {
        std::memcpy(static_cast<void*>(nodeCopy.data()), nodes.nodes.data(), sizeof(CullingNode) * nodes.nodes.size());
        std::memcpy(static_cast<void*>(boundsCopy.data()), nodes.bounds.data(), sizeof(AABB) * nodes.bounds.size());
        benchmark::DoNotOptimize(nodeCopy.data());
        benchmark::DoNotOptimize(boundsCopy.data());
        // Makes the compiler treat the copied bytes as read, so it can't drop a copy that the next
        // iteration overwrites.
        benchmark::ClobberMemory();
    }
    ReportNanosecondsPerNode(state, count);
}

std::atomic<uint64_t> g_QueueBenchAllocations{0};

// Only kMemTempJobAlloc is left out here. The counter is atomic because jobs on worker threads may
// allocate at the same time.
void CountQueueBenchAllocation(size_t, MemLabelIdentifier label)
{
    if (label != kMemTempJobAlloc)
        g_QueueBenchAllocations.fetch_add(1, std::memory_order_relaxed);
}

struct QueueBenchScene
{
    NullGfxDevice* device = nullptr;
    RenderNodeQueue queue;
};

QueueBenchScene& GetQueueBenchScene()
{
    // Built by the first benchmark that asks and then shared by the others, because making 100,000
    // objects is far slower than the work being timed. The static pointer is never deleted.
    static QueueBenchScene* scene = [] {
        auto* made = new QueueBenchScene();
        made->device = CreateNullGfxDevice();
        SetWorldPlaying(true);
        CreateActiveGameObjectLists();
        PrepareRendererClassesMessageTable().Build();
        Mesh* mesh = MakeRendererBenchQuad();
        for (int i = 0; i < kQueueBenchRenderers; ++i)
        {
            GameObject& gameObject = CreateGameObject("Bench", {"Transform", "MeshFilter", "MeshRenderer"});
            static_cast<MeshFilter*>(FindComponentOfType(gameObject, *MeshFilter::GetClassTypeRecord()))
                ->SetSharedMesh(mesh->GetInstanceID());
            // Lays the objects on a grid of 100 by 100 by 10, with no two at the same place:
            // object 12345 lands at x 45, y 23, z 1. The divisions are whole-number ones, done
            // before the conversion to float.
            static_cast<Transform*>(FindComponentOfType(gameObject, *Transform::GetClassTypeRecord()))
                ->SetLocalPosition(Vector3f(float(i % 100), float(i / 100 % 100), float(i / 10000)));
        }
        // Both calls come once, after the last position is set, so the registry's bounds are
        // brought up to date for all renderers together and outside the timed loops.
        DispatchTransformChanges(GetRendererRegistry());
        UpdateAllRendererTypes(GetRendererRegistry());
        return made;
    }();
    // Outside the one-time set-up on purpose: each call makes the scene's device the current one
    // again.
    SetGfxDevice(scene->device);
    return *scene;
}

// Every registry node visible, as a view that sees all of them would leave its output.
uint32_t BuildQueueOfEveryRenderer(QueueBenchScene& scene)
{
    RendererRegistry& registry = GetRendererRegistry();
    CullResults results;
    CullingParameters& parameters = results.m_Parameters;
    // Emptied so that only the dynamic list below supplies nodes; the other index lists then get a
    // capacity of 0.
    for (SceneNodeList& list : parameters.m_SceneNodeLists)
        list = SceneNodeList();
    // Must be filled before AllocateCullingOutput, which takes the capacity of the visible list
    // from this count.
    parameters.m_SceneNodeLists[kSceneNodeListDynamic] = {registry.GetDynamicBounds(), registry.GetDynamicNodes(),
        static_cast<uint64_t>(registry.GetDynamicNodeCount())};
    results.AllocateCullingOutput(parameters.m_SceneNodeLists);
    IndexList& visible = results.m_Output.m_Visible[kSceneNodeListDynamic];
    // Stands in for the culling jobs: with three nodes the list becomes 0, 1, 2 with size 3. No
    // frustum test runs, so the timing holds the queue build alone.
    for (int32_t i = 0; i < visible.m_Capacity; ++i)
        visible.m_Indices[i] = i;
    visible.m_Size = visible.m_Capacity;
    // Returns with the build's jobs finished, so the count can be read and the local record
    // destroyed right after it. No build flags are set, so projectors and light probes are not
    // asked for.
    results.BuildRenderNodeQueue(0, scene.queue);
    // This is the queue's whole count, so it equals this build's nodes only if the queue was empty
    // before. Callers therefore clean it up between builds.
    return scene.queue.GetNodeCount();
}

void BM_BuildRenderNodeQueue(benchmark::State& state)
{
    const int32_t workers = int32_t(state.range(0));
    QueueBenchScene& scene = GetQueueBenchScene();
    if (workers > 0) // 0: no queue, the jobs run on this thread
        CreateJobQueue("Queue Bench Jobs", "Queue Worker", workers);
    // The warming frame uploads the mesh on the main thread and takes the first pages.
    BuildQueueOfEveryRenderer(scene);
    // Empties the queue again, or the first timed build would add to the warming frame's nodes and
    // the check at the end would fail.
    scene.queue.Cleanup();
    g_QueueBenchAllocations = 0;
    SetAllocationCountHook(&CountQueueBenchAllocation);
    uint64_t nodes = 0;
    uint32_t pages = 0;
    for (auto _ : state)
    {
        nodes += BuildQueueOfEveryRenderer(scene);
        benchmark::DoNotOptimize(scene.queue.GetNodes());
        // Only the build is timed. The pause stops the clock but not the allocation hook, so
        // allocations made by the clean-up count as part of the frame. The page count is read
        // first, while the queue still holds the built frame.
        state.PauseTiming();
        pages = scene.queue.GetPageAllocator().GetPageCount();
        scene.queue.Cleanup();
        state.ResumeTiming();
    }
    // Taken off before the queue goes, so that closing the job queue does not count as a frame's
    // allocation.
    SetAllocationCountHook(nullptr);
    DestroyJobQueue();
    state.counters["nodes/s"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
    state.counters["allocs/frame"] = double(g_QueueBenchAllocations.load()) / double(state.iterations());
    state.counters["pages"] = double(pages);
    // Each iteration must give exactly 100,000 nodes, so ten iterations must sum to 1,000,000. A
    // renderer that was dropped or counted twice turns the result into an error.
    if (nodes != uint64_t(kQueueBenchRenderers) * state.iterations())
        state.SkipWithError("not every renderer gave a node");
}

// The main thread's end-of-frame clean-up of the same queue (built on one worker, not timed):
// each node's clean-up callback and the release of its references, against the same memcpy.
void BM_CleanupRenderNodeQueue(benchmark::State& state)
{
    QueueBenchScene& scene = GetQueueBenchScene();
    CreateJobQueue("Queue Bench Jobs", "Queue Worker", 1);
    BuildQueueOfEveryRenderer(scene);
    scene.queue.Cleanup();
    uint64_t nodes = 0;
    for (auto _ : state)
    {
        // The reverse of the build benchmark: the build happens while the clock stands still and
        // only the clean-up is measured. Each iteration needs a new build, since a queue can be
        // emptied only once.
        state.PauseTiming();
        nodes += BuildQueueOfEveryRenderer(scene);
        state.ResumeTiming();
        scene.queue.Cleanup();
        benchmark::DoNotOptimize(scene.queue.GetNodeCount());
    }
    DestroyJobQueue();
    state.counters["nodes/s"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
    // Checks both halves: every build was complete, so the clean-up had its full load, and the
    // last clean-up left the queue empty.
    if (nodes != uint64_t(kQueueBenchRenderers) * state.iterations() || scene.queue.GetNodeCount() != 0)
        state.SkipWithError("not every renderer gave a node, or the clean-up left some");
}

// Moves as many records of the same size as the queue holds, in one block on one thread. It is the
// yardstick for both the build and the clean-up.
void BM_MemcpyRenderNodes(benchmark::State& state)
{
    std::vector<RenderNode> source(kQueueBenchRenderers);
    std::vector<RenderNode> target(kQueueBenchRenderers);
    for (auto _ : state)
    {
        std::memcpy(static_cast<void*>(target.data()), static_cast<const void*>(source.data()),
            sizeof(RenderNode) * kQueueBenchRenderers);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.counters["nodes/s"] =
        benchmark::Counter(double(kQueueBenchRenderers) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Prints the comparisons once the times are known, the first name's time over the second's. The
// names are put together as text, so they must follow the benchmark names and arguments registered
// below; a renamed benchmark has to be renamed here too.
class CullingRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        for (const char* size : {"100000", "1000000"})
        {
            const std::string tight = std::string("BM_TightPlaneLoop/") + size;
            const std::string copy = std::string("BM_MemcpyNodesAndBounds/") + size;
            for (const char* workers : {"1", "3", "7"})
            {
                // Ends at the worker count, while the run's full name goes on with "/real_time".
                // That is why the time is looked up by prefix.
                const std::string cull = std::string("BM_CullNodes/") + size + "/" + workers;
                PrintRatio(cull.c_str(), TimeByPrefix(cull.c_str()), tight.c_str(), TimeByPrefix(tight.c_str()));
                PrintRatio(cull.c_str(), TimeByPrefix(cull.c_str()), copy.c_str(), TimeByPrefix(copy.c_str()));
            }
            const std::string one = std::string("BM_CullNodes/") + size + "/1";
            const std::string seven = std::string("BM_CullNodes/") + size + "/7";
            // Time of seven workers over one, so smaller is better: 4 ms against 16 ms gives 0.25.
            // The loop below prints the same pair the other way round, as a speed-up of 4.
            PrintRatio(seven.c_str(), TimeByPrefix(seven.c_str()), one.c_str(), TimeByPrefix(one.c_str()));
            // The speed-up of none, 3 and 7 workers: one worker's time over theirs.
            for (const char* workers : {"/0", "/3", "/7"})
            {
                const std::string many = std::string("BM_CullNodes/") + size + workers;
                PrintRatio(one.c_str(), TimeByPrefix(one.c_str()), many.c_str(), TimeByPrefix(many.c_str()));
            }
        }
        // The build against a plain copy, with one worker and with all seven.
        for (const char* build : {"BM_BuildRenderNodeQueue/1", "BM_BuildRenderNodeQueue/7"})
            PrintRatio(build, TimeByPrefix(build), "BM_MemcpyRenderNodes", TimeByPrefix("BM_MemcpyRenderNodes"));
        PrintRatio("BM_CleanupRenderNodeQueue", TimeByPrefix("BM_CleanupRenderNodeQueue"), "BM_MemcpyRenderNodes",
            TimeByPrefix("BM_MemcpyRenderNodes"));
        for (const char* build : {"BM_BuildRenderNodeQueue/0", "BM_BuildRenderNodeQueue/3", "BM_BuildRenderNodeQueue/7"})
            PrintRatio("BM_BuildRenderNodeQueue/1", TimeByPrefix("BM_BuildRenderNodeQueue/1"), build, TimeByPrefix(build));
    }
};
} // namespace

// Two sizes by four worker counts make eight runs. Wall time is used because the culling runs on
// the workers.
BENCHMARK(BM_CullNodes)->ArgsProduct({{100000, 1000000}, {0, 1, 3, 7}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TightPlaneLoop)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyNodesAndBounds)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildRenderNodeQueue)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();
// The clean-up runs on the main thread, so the default CPU time covers it.
BENCHMARK(BM_CleanupRenderNodeQueue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyRenderNodes)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The callback registers the engine's classes, which the queue scene relies on when it creates
    // components by class name.
    return RunEngineBenchmarks<CullingRatioReporter>(argc, argv, [] { EnsureAllClassesRegistered(); });
}
