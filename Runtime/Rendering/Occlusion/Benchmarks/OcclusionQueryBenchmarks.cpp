// Static scene culling with baked occlusion against frustum culling alone, over the same 10,000
// static objects of a baked scene (a 10 x 10 grid of rooms joined by doors, 100 objects each):
// the occlusion query (six jobs on 7 workers, one without workers) with the node culling after
// it, against the node culling by planes; the visible counts stand beside the times.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Core/Benchmarks/RendererBenchCulling.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Occlusion/OcclusionBackEnd.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingModule.h"
#include "Tests/ShaderFixtures/OcclusionBaker.h"

namespace
{
constexpr int32_t kOcclusionBenchRooms = 10;
constexpr int32_t kOcclusionBenchObjectsPerRoom = 100;
constexpr float kOcclusionBenchRoomSize = 10.0f;
// The eye is inside cell 0 (x and z from 0 to 10), between x 4 and 6 and below height 2, so it
// looks straight through the row of doors towards +z.
const Vector3f kOcclusionBenchEye(5.0f, 1.0f, 1.0f);

// Built once and shared by both benchmarks. nodes and bounds are parallel: entry i of each
// describes the object that the baker got as its i-th.
struct OcclusionBenchScene
{
    std::vector<CullingNode> nodes;
    std::vector<AABB> bounds;
    const void* data = nullptr;
    uint32_t* portalState = nullptr;
    Matrix4x4f worldToClip;
    Plane planes[6];
};

// Rooms in x and z with a door in every inner wall; the camera stands in the first room looking
// down +z, so the frustum holds about half the scene and the doors hide most of that.
OcclusionBenchScene& GetOcclusionBenchScene()
{
    static RendererBenchCullTarget s_Renderer;
    static OcclusionBenchScene s_Scene;
    // The loaded data doubles as the built mark: once it is set, later calls return the same scene
    // and the bake stays out of their runs.
    if (s_Scene.data != nullptr)
        return s_Scene;
    OcclusionBakeInput input;
    // The fixed seed repeats the same layout from run to run, so visible counts can be compared.
    std::mt19937 random(94135);
    // With a half size of 0.4, a centre at least 0.6 from the room's edge leaves 0.2 free, which
    // keeps objects inside one cell and clear of the doors' 0.1 depth.
    std::uniform_real_distribution<float> inside(0.6f, kOcclusionBenchRoomSize - 0.6f);
    const float size = kOcclusionBenchRoomSize;
    for (int32_t z = 0; z < kOcclusionBenchRooms; ++z)
    {
        for (int32_t x = 0; x < kOcclusionBenchRooms; ++x)
        {
            const Vector3f low(float(x) * size, 0.0f, float(z) * size);
            // Cells are added row by row, so the cell at (x, z) has index z * 10 + x; the portal
            // loop below relies on this order.
            input.cells.push_back({low, low + Vector3f(size, 4.0f, size)});
            for (int32_t i = 0; i < kOcclusionBenchObjectsPerRoom; ++i)
            {
                const Vector3f center = low + Vector3f(inside(random), 1.0f, inside(random));
                // The size is read before the push, so the user index equals the object's own
                // position, the same as its node and bounds. The baker takes two corners, while
                // the AABB below takes centre and half size.
                input.objects.push_back({{center - Vector3f(0.4f, 0.4f, 0.4f), center + Vector3f(0.4f, 0.4f, 0.4f)},
                    uint32_t(input.objects.size())});
                s_Scene.nodes.push_back(CullingNode(&s_Renderer, 0));
                s_Scene.bounds.push_back(AABB(center, Vector3f(0.4f, 0.4f, 0.4f)));
            }
        }
    }
    // Portal user indices start after the renderers: with 10,000 objects the first door gets 10000
    // and the last of the 180 gets 10179.
    const uint32_t renderers = uint32_t(input.objects.size());
    for (int32_t z = 0; z < kOcclusionBenchRooms; ++z)
    {
        for (int32_t x = 0; x < kOcclusionBenchRooms; ++x)
        {
            const int32_t cell = z * kOcclusionBenchRooms + x;
            const Vector3f low(float(x) * size, 0.0f, float(z) * size);
            // A room adds only its doors towards +x and +z, so a shared wall gets one portal and
            // not two. Cell 0's door to cell 1 spans x 9.9 to 10.1 and z 4 to 6.
            if (x + 1 < kOcclusionBenchRooms)
                input.portals.push_back({{low + Vector3f(size - 0.1f, 0.0f, 4.0f), low + Vector3f(size + 0.1f, 2.0f, 6.0f)},
                    cell, cell + 1, renderers + uint32_t(input.portals.size())});
            if (z + 1 < kOcclusionBenchRooms)
                input.portals.push_back({{low + Vector3f(4.0f, 0.0f, size - 0.1f), low + Vector3f(6.0f, 2.0f, size + 0.1f)},
                    cell, cell + kOcclusionBenchRooms, renderers + uint32_t(input.portals.size())});
        }
    }
    input.cellsPerCluster = 4;
    const std::vector<uint8_t> blob = BakeOcclusionData(input);
    // Loading makes its own copy, so the blob may go away when this function returns.
    s_Scene.data = GetOcclusionCullingInterface().LoadOcclusionData(blob.data(), int32_t(blob.size()));
    // The state starts with its bits set, so the doors are open: 180 portals take (180 + 31) / 32
    // = 6 words.
    s_Scene.portalState = AllocateOcclusionPortalState(GetOcclusionPortalCount(s_Scene.data));
    Matrix4x4f projection;
    projection.SetPerspective(70.0f, 16.0f / 9.0f, 0.3f, 200.0f);
    Matrix4x4f flip;
    // The projection looks down -z; mirroring z puts the rooms at larger world z in front of the
    // camera.
    flip.SetScale(Vector3f(1, 1, -1));
    Matrix4x4f translate;
    translate.SetTranslate(-kOcclusionBenchEye);
    s_Scene.worldToClip = projection * flip * translate;
    // Taken from the matrix that the query also gets, so both benchmarks cull the same view.
    ExtractProjectionPlanes(s_Scene.worldToClip, s_Scene.planes);
    return s_Scene;
}

// Prepares one view for either benchmark. The two differ only in the occlusion data pointer and
// the output's occlusion flag, so a difference in time or count comes from occlusion.
void FillOcclusionBenchView(CullResults& results, OcclusionBenchScene& scene, bool occlusion)
{
    SetRendererBenchCulling(results, scene.planes, kSceneNodeListStatic, scene.bounds, scene.nodes);
    CullingParameters& parameters = results.m_Parameters;
    parameters.m_CullingMatrix = scene.worldToClip;
    parameters.m_Position = kOcclusionBenchEye;
    parameters.m_OcclusionData = occlusion ? scene.data : nullptr;
    parameters.m_PortalState = scene.portalState;
    parameters.m_OcclusionQuery = nullptr;
    parameters.m_OcclusionQueryFlags = 0;
    parameters.m_OcclusionTuning = 0.0f;
    // Must follow the assignment of m_OcclusionData above, which is null for the frustum-only
    // view.
    results.InitOcclusionVisibility(parameters.m_OcclusionData);
    results.AllocateCullingOutput(parameters.m_SceneNodeLists);
    results.m_Output.m_UseOcclusion = occlusion ? 1 : 0;
}

// The argument is the worker count. Scene and job queue are made before the timed loop and the
// queue is destroyed after it, so neither the bake nor thread start is measured.
void RunOcclusionBench(benchmark::State& state, bool occlusion)
{
    const int32_t workers = int32_t(state.range(0));
    OcclusionBenchScene& scene = GetOcclusionBenchScene();
    // Leaves before the queue is created, so there is nothing to tear down on this path.
    if (scene.data == nullptr)
    {
        state.SkipWithError("the baked scene did not load");
        return;
    }
    if (workers > 0)
        CreateJobQueue("Occlusion Bench Jobs", "Occlusion Worker", workers);
    int64_t visible = 0;
    for (auto _ : state)
    {
        // Fresh results per iteration; their setup is inside the timed part of both benchmarks
        // alike.
        CullResults results;
        FillOcclusionBenchView(results, scene, occlusion);
        // Scheduled ahead of the node culling, which takes the same results and output and works
        // with what the query found.
        if (occlusion)
            ScheduleOcclusionQuery(results, results.m_Parameters, results.m_Output);
        ScheduleSceneNodeCulling(results, results.m_Parameters, results.m_Output);
        // The visible count may be read, and results may leave scope, only after the culling jobs
        // are done.
        SyncFence(results.m_SceneCullingFence);
        visible = results.m_Output.m_Visible[kSceneNodeListStatic].m_Size;
    }
    if (workers > 0)
        DestroyJobQueue();
    state.counters["visible"] = double(visible);
    state.counters["objects"] = double(scene.nodes.size());
}

void BM_OcclusionQueryCull(benchmark::State& state)
{
    RunOcclusionBench(state, true);
}

void BM_FrustumOnlyCull(benchmark::State& state)
{
    RunOcclusionBench(state, false);
}

class OcclusionRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        // These must match the Arg values registered below. The lookup is by prefix because
        // UseRealTime adds a suffix to the benchmark's name; an added argument such as 70 would
        // also match "/7".
        for (const char* workers : {"0", "7"})
        {
            const std::string query = std::string("BM_OcclusionQueryCull/") + workers;
            const std::string frustum = std::string("BM_FrustumOnlyCull/") + workers;
            PrintRatio(query, TimeByPrefix(query), frustum, TimeByPrefix(frustum));
        }
    }
};
} // namespace

// Wall time is what counts here: the main thread's CPU time would miss work done on the workers.
BENCHMARK(BM_OcclusionQueryCull)->Arg(0)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FrustumOnlyCull)->Arg(0)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Building the scene calls the occlusion interface, so the module's initialisation is handed
    // to the shared main.
    return RunEngineBenchmarks<OcclusionRatioReporter>(argc, argv, [] { InitializeOcclusionCullingModule(); });
}
