// Light and shadow caster culling against their plain peers in the same run:
// - light culling of 10,000 point and spot lights around a camera on 0, 1, 3 and 7 workers, in
//   lights per microsecond, against a scalar loop doing the same sphere tests on one thread;
// - the view's light and caster culling of one shadowed directional light over 1,000,000 nodes on
//   7 workers, against a STREAM-like read of the node and box arrays.
// Both count the frame's allocations outside "TempJobAlloc" after a warm-up frame, on every
// thread ("heap allocs/frame", aim 0), and print the labels of any they find. "TempOverflow" is
// counted apart ("overflows/frame"): it is where the temporary allocators put a request they
// cannot hold (a 4 MB caster list, the visible list and job block of 10,000 lights), a request already counted
// under its own label.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/Lights/LightCulling.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCasterCulling.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Culling/Lights/Tests/CullingTestRenderer.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
constexpr int32_t kLightBenchLights = 10000;
constexpr int32_t kCasterBenchNodes = 1000000;

// Input shared by the four benchmarks: one camera, 10,000 lights and 1,000,000 caster nodes with
// their boxes. It owns the lights and renderers, and culling gets pointers into its arrays, so
// these must not grow after construction.
struct LightBenchScene
{
    LightBenchScene()
    {
        std::mt19937 random(0x1117);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 300.0f);
        // Clears the fields not set below; it has to come before the assignments, which it would
        // otherwise wipe out.
        std::memset(static_cast<void*>(&camera), 0, sizeof(camera));
        camera.m_CullingMatrix = projection;
        // The identity puts the camera at the origin, looking down -z.
        camera.m_CameraToWorld = Matrix4x4f::identity;
        camera.m_ViewDirection = Vector3f(0.0f, 0.0f, -1.0f);
        camera.m_NearClip = 0.3f;
        camera.m_FarClip = 300.0f;
        camera.m_ProjectionNear = 0.3f;
        camera.m_ProjectionFar = 300.0f;
        camera.m_Culling.m_CullingMask = 0xFFFFFFFFu;
        camera.m_Culling.m_LODParameters.m_FieldOfView = 60.0f;
        // Reads the camera, so it follows the assignments above.
        GetLightCullingCameraParams(camera, 50.0f, lightCamera);
        ExtractProjectionPlanes(projection, planes);
        lights = dynamic_array<SharedLightData*>(kMemTempAlloc);
        for (int32_t i = 0; i < kLightBenchLights; ++i)
        {
            SharedLightData* light = SharedLightData::Create(kMemDefault);
            light->m_Type = i % 2 == 0 ? kLightPoint : kLightSpot;
            // Ranges run from 1 to 10, and even lights are points while odd ones are spots, 5000
            // of each.
            light->m_Range = 1.0f + 9.0f * unit(random);
            // z runs from -330 to 20, so most lights lie on the side the camera faces and a few
            // behind it.
            light->localToWorld.SetTRS(Vector3f(400.0f * unit(random) - 200.0f, 100.0f * unit(random) - 50.0f,
                                            -350.0f * unit(random) + 20.0f),
                Quaternionf(), Vector3f(1.0f, 1.0f, 1.0f));
            lights.push_back(light);
        }
        for (int32_t i = 0; i < kCasterBenchNodes; ++i)
        {
            // The first 1024 nodes get a renderer each and later ones share them: node 1030 uses
            // renderer 6. The nodes are built from raw pointers, which stay valid while the vector
            // grows because the renderers are separate heap objects.
            if (i < 1024)
                renderers.push_back(std::make_unique<CullingTestRenderer>());
            CullingNode node(renderers[size_t(i) % renderers.size()].get(), 0);
            node.SetShadowCastingMode(1);
            nodes.push_back(node);
            // Pushed in step with the node, because nodes and bounds are parallel arrays with one
            // common count.
            bounds.push_back(AABB(Vector3f(400.0f * unit(random) - 200.0f, 40.0f * unit(random) - 20.0f,
                                       -400.0f * unit(random) + 50.0f),
                Vector3f(1.0f, 1.0f, 1.0f)));
        }
    }
    ~LightBenchScene()
    {
        // Gives back the reference that Create returned for each light.
        for (SharedLightData* light : lights)
            light->Release();
    }
    // Overwrites the whole struct, so a caller's own settings must come after this call. Without
    // `withNodes` the scene's node lists stay zeroed and the frame has lights alone to cull.
    void FillParameters(CullingParameters& parameters, bool withNodes) const
    {
        std::memset(static_cast<void*>(&parameters), 0, sizeof(parameters));
        std::copy(planes, planes + 6, parameters.m_CullingPlanes);
        parameters.m_CullingPlaneCount = 6;
        parameters.m_CullingMask = 0xFFFFFFFFu;
        parameters.m_SceneMask = kDefaultCullingSceneMask;
        if (withNodes)
        {
            parameters.m_SceneNodeLists[0].m_Nodes = nodes.data();
            parameters.m_SceneNodeLists[0].m_Bounds = bounds.data();
            parameters.m_SceneNodeLists[0].m_Count = nodes.size();
        }
    }

    Matrix4x4f projection;
    ScriptableCullingParameters camera;
    LightCullingCamera lightCamera;
    Plane planes[6];
    dynamic_array<SharedLightData*> lights{kMemTempAlloc};
    std::vector<std::unique_ptr<CullingTestRenderer>> renderers;
    std::vector<CullingNode> nodes;
    std::vector<AABB> bounds;
};

LightBenchScene& GetLightBenchScene()
{
    // Built on first use and kept for later runs. The benchmarks call this before their timed
    // loops, so the million nodes are not part of the measurement.
    static LightBenchScene s_Scene;
    return s_Scene;
}

// One counter per label, plus a last one for labels out of range. They are global because the hook
// is a plain function without a context argument.
std::atomic<uint64_t> g_LightBenchAllocations[kMemLabelCount + 1];

void CountLightBenchAllocation(size_t, MemLabelIdentifier label)
{
    // The unsigned cast sends negative labels to the last slot as well, so the index stays within
    // the array.
    const uint32_t slot = uint32_t(label) < uint32_t(kMemLabelCount) ? uint32_t(label) : uint32_t(kMemLabelCount);
    // Threads may allocate at the same time, so the add must be atomic; relaxed order is enough
    // because the counters guard no other data.
    g_LightBenchAllocations[slot].fetch_add(1, std::memory_order_relaxed);
}

/// Runs one frame to warm up, then the measured frames with every thread's allocations counted;
/// reports those outside "TempJobAlloc" per frame and prints their labels.
template <class Frame>
void RunCountedLightBenchFrames(benchmark::State& state, const char* name, Frame frame)
{
    // Allocations made once on first use fall into this frame, before the hook is set.
    frame();
    // The counters are global and still hold the counts of an earlier run; the library may call a
    // benchmark several times while it settles on an iteration count.
    for (std::atomic<uint64_t>& count : g_LightBenchAllocations)
        count = 0;
    SetAllocationCountHook(&CountLightBenchAllocation);
    for (auto _ : state)
        frame();
    // Removed before the report, so that printing and adding counters are not counted.
    SetAllocationCountHook(nullptr);
    uint64_t heap = 0;
    for (int32_t label = 0; label <= kMemLabelCount; ++label)
    {
        const uint64_t count = g_LightBenchAllocations[size_t(label)].load();
        // Both labels are left out of the sum; the overflow count gets its own counter below.
        if (label == kMemTempJobAlloc || label == kMemTempOverflow || count == 0)
            continue;
        heap += count;
        // 500 allocations over 1000 iterations print as 0.50 per frame.
        std::fprintf(stderr, "%s: %.2f allocations per frame with label %s\n", name,
            double(count) / double(state.iterations()),
            label < kMemLabelCount ? GetLabelName(MemLabelIdentifier(label)) : "(out of range)");
    }
    state.counters["heap allocs/frame"] = double(heap) / double(state.iterations());
    state.counters["overflows/frame"] =
        double(g_LightBenchAllocations[size_t(kMemTempOverflow)].load()) / double(state.iterations());
}

void BM_LightCulling(benchmark::State& state)
{
    LightBenchScene& scene = GetLightBenchScene();
    const int32_t workers = int32_t(state.range(0));
    // Zero workers means no queue, and the test after the frames mirrors this one.
    if (workers > 0)
        CreateJobQueue("Light Bench Jobs", "Light Worker", workers);
    // The results are created and destroyed inside the frame, so the timing and the allocation
    // counts include their own cost.
    RunCountedLightBenchFrames(state, "BM_LightCulling", [&scene] {
        CullResults results;
        scene.FillParameters(results.m_Parameters, false);
        CullLights(scene.lightCamera, results.m_Parameters, scene.lights, results);
        // The jobs must be done before the visible lights are read and before `results` goes out
        // of scope.
        results.SyncAllJobs();
        benchmark::DoNotOptimize(results.m_VisibleLights.m_Lights.data());
    });
    if (workers > 0)
        DestroyJobQueue();
    state.counters["lights/us"] =
        benchmark::Counter(double(kLightBenchLights) * double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate);
}

void BM_LightSphereScalarLoop(benchmark::State& state)
{
    LightBenchScene& scene = GetLightBenchScene();
    // Sized for all lights up front, so the loop neither allocates nor runs past the end.
    std::vector<int32_t> visible(kLightBenchLights);
    for (auto _ : state)
    {
        int32_t count = 0;
        for (int32_t i = 0; i < kLightBenchLights; ++i)
        {
            const SharedLightData& light = *scene.lights[i];
            // The light's position is the translation in the fourth column of its matrix.
            const Vector3f p(light.localToWorld.Get(0, 3), light.localToWorld.Get(1, 3), light.localToWorld.Get(2, 3));
            // A spot's radius is scaled by its stored inverse cosine: range 10 with a factor of
            // 1.25 tests as 12.5.
            const float r = light.m_Type == kLightSpot ? light.m_Range * light.spotInverseCosine : light.m_Range;
            float g = 0.0f;
            // g ends as the largest distance by which the center lies outside a plane, or 0 when
            // it is inside all six. A light 8 units outside is kept with radius 5, since 8 < 10,
            // and dropped with radius 3, since 8 is not below 6.
            for (const Plane& plane : scene.planes)
                g = std::max(g, -plane.GetDistanceToPoint(p));
            if (g < 2.0f * r)
                visible[size_t(count++)] = i;
        }
        benchmark::DoNotOptimize(visible.data());
        benchmark::DoNotOptimize(count);
    }
    state.counters["lights/us"] =
        benchmark::Counter(double(kLightBenchLights) * double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate);
}

void BM_ShadowCasterCulling(benchmark::State& state)
{
    LightBenchScene& scene = GetLightBenchScene();
    // Seven workers here without an argument, so the create and destroy calls need no condition.
    CreateJobQueue("Caster Bench Jobs", "Caster Worker", 7);
    SharedLightData* sun = SharedLightData::Create(kMemDefault);
    sun->m_Type = kLightDirectional;
    sun->m_Shadows.m_Type = 1;
    sun->m_Intensity = 1.0f;
    dynamic_array<SharedLightData*> lights(kMemTempAlloc);
    lights.push_back(sun);
    ShadowCullingContext context;
    // Prepared once and reused by all frames through the capture, so its cost is not measured.
    PrepareShadowCullingContext(scene.camera, true, 50.0f, context);
    bool shadowed = true;
    RunCountedLightBenchFrames(state, "BM_ShadowCasterCulling", [&] {
        CullResults results;
        scene.FillParameters(results.m_Parameters, true);
        // Set after FillParameters, which zeroes the whole struct.
        results.m_Parameters.m_CullLights = 1;
        CullLights(scene.lightCamera, results.m_Parameters, lights, results);
        // The next call takes the number of shadow records as an argument, so light culling, which
        // produces them, has to finish first.
        SyncFence(results.m_LightCullingFence);
        ScheduleShadowCasterCullingJobsWithOcclusion(context, results, results.m_ShadowCullingData.size());
        results.SyncAllJobs();
        // The one sun should give exactly one record. A single frame without it turns the flag
        // false for good, and the failure is reported after the loop.
        shadowed = shadowed && results.m_ShadowCullingData.size() == 1;
        // Element 0 may be read only when a record exists.
        if (!results.m_ShadowCullingData.empty())
            benchmark::DoNotOptimize(results.m_ShadowCullingData[0].m_TemporaryArrayCounts[0]);
    });
    // Marks the run as failed, so a time measured without caster work does not pass for a result.
    if (!shadowed)
        state.SkipWithError("the sun got no shadow record");
    // Comes after the last frame, whose SyncAllJobs has ended the work on this light.
    sun->Release();
    DestroyJobQueue();
    state.counters["nodes/us"] =
        benchmark::Counter(double(kCasterBenchNodes) * double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate);
}

void BM_StreamNodesAndBoxes(benchmark::State& state)
{
    LightBenchScene& scene = GetLightBenchScene();
    for (auto _ : state)
    {
        uint64_t sum = 0;
        float extent = 0.0f;
        for (size_t i = 0; i < scene.nodes.size(); ++i)
        {
            // Reads one field from each array per node, on a single thread and with no test or
            // branch; the two sums keep the reads alive.
            sum += scene.nodes[i].m_Packed;
            extent += scene.bounds[i].m_Extent.x;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(extent);
    }
    // 1,000,000 nodes in 2 ms give 500 nodes per microsecond.
    state.counters["nodes/us"] =
        benchmark::Counter(double(kCasterBenchNodes) * double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate);
}

// The four worker counts share one single-threaded loop as their base, so their ratios also show
// how culling scales. The chain stops at the first registration that returns false.
const bool s_LightCullingRatios = BenchmarkTimesReporter::RegisterRatio("BM_LightCulling/0", "BM_LightSphereScalarLoop") &&
    BenchmarkTimesReporter::RegisterRatio("BM_LightCulling/1", "BM_LightSphereScalarLoop") &&
    BenchmarkTimesReporter::RegisterRatio("BM_LightCulling/3", "BM_LightSphereScalarLoop") &&
    BenchmarkTimesReporter::RegisterRatio("BM_LightCulling/7", "BM_LightSphereScalarLoop") &&
    BenchmarkTimesReporter::RegisterRatio("BM_ShadowCasterCulling", "BM_StreamNodesAndBoxes");
} // namespace

// Wall time, because CPU time of the main thread would leave out the workers; the two plain loops
// stay on one thread and keep the default clock.
BENCHMARK(BM_LightCulling)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LightSphereScalarLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadowCasterCulling)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamNodesAndBoxes)->Unit(benchmark::kMillisecond);
