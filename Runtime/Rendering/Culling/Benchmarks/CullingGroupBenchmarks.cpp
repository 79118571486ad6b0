// Culling groups against their plain peers in the same run: one group of spheres spread around a
// camera that looks down +z (its six frustum planes, three distance bands from the camera),
// culled and reported each frame, in spheres per microsecond:
// - 100,000 spheres without workers against a plain loop that tests the same spheres against the
//   same planes one by one and counts the same bands;
// - 1,000,000 spheres on 7 workers against a STREAM-like read of the same data, the 16 bytes of
//   each sphere and its state byte.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"

namespace
{
constexpr int32_t kCullingGroupBenchCamera = 1;
// In ascending order; the plain loop squares the same values, so both sides sort by the same
// bounds.
constexpr float kCullingGroupBenchBands[] = {20.0f, 60.0f, 150.0f};

struct CullingGroupBenchScene
{
    std::vector<Sphere> spheres;
    Plane planes[6];
};

// One scene is shared by the benchmarks and rebuilt when the count changes. The fixed seed gives
// both sides of a ratio the same spheres. A rebuild overwrites what earlier references see, so no
// group may still be using the old spheres.
CullingGroupBenchScene& GetCullingGroupBenchScene(int64_t count)
{
    static CullingGroupBenchScene s_Scene;
    if (int64_t(s_Scene.spheres.size()) == count)
        return s_Scene;
    std::mt19937 random(0x5EED);
    std::uniform_real_distribution<float> position(-200.0f, 200.0f);
    std::uniform_real_distribution<float> radius(0.1f, 2.0f);
    s_Scene.spheres.resize(size_t(count));
    // x and z span -200 to 200 but y just -40 to 40, which makes a flat slab around the origin.
    for (Sphere& sphere : s_Scene.spheres)
        sphere = Sphere(Vector3f(position(random), position(random) * 0.2f, position(random)), radius(random));
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 300.0f);
    Matrix4x4f flip;
    // Negating z ahead of the projection turns the view towards +z: a sphere at z = 50 reaches the
    // projection at z = -50. No view matrix is applied, so the camera sits at the origin.
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    ExtractProjectionPlanes(projection * flip, s_Scene.planes);
    return s_Scene;
}

void CullingGroupBenchIgnoreEvents(void*, const CullingGroupEvent* events, int32_t count)
{
    benchmark::DoNotOptimize(events);
    benchmark::DoNotOptimize(count);
}

void ReportSpheresPerMicrosecond(benchmark::State& state, int64_t count)
{
    // Spheres times 1e-6, divided by seconds through kIsRate, gives spheres per microsecond:
    // 100,000 spheres in 50 us report 2000.
    state.counters["spheres/us"] =
        benchmark::Counter(double(count) * double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate);
}

void BM_CullingGroupSpheres(benchmark::State& state)
{
    const int64_t count = state.range(0);
    const int32_t workers = int32_t(state.range(1));
    // With 0 workers no queue is created here, and the matching test at the end skips its
    // destruction.
    if (workers > 0)
        CreateJobQueue("Culling Group Bench Jobs", "Culling Group Worker", workers);
    CullingGroupBenchScene& scene = GetCullingGroupBenchScene(count);
    CullingGroup* group = CullingGroup::Init(nullptr);
    group->SetEventReceiver(&CullingGroupBenchIgnoreEvents, nullptr);
    group->SetTargetCamera(kCullingGroupBenchCamera);
    // The spheres belong to the static scene, which outlives the group.
    group->SetBoundingSpheres(scene.spheres.data(), uint32_t(count), nullptr);
    group->SetBoundingDistances(kCullingGroupBenchBands, 3);
    group->SetEnabled(true);
    CullResults results;
    // Set up once outside the timed loop, so the frames measure culling and not the filling of
    // parameters.
    InitCullingParameters(results.m_Parameters, LODParameters{}, 0xFFFFFFFFu, scene.planes, 6);
    for (auto _ : state)
    {
        // Passes the same camera id that the group was given as its target.
        GetCullingGroups().CullForCamera(results.m_Parameters, kCullingGroupBenchCamera, results.m_Output, results);
        benchmark::DoNotOptimize(group->GetStates().data());
    }
    ReportSpheresPerMicrosecond(state, count);
    // The group goes before the job queue that its culling may have used.
    CullingGroup::Dispose(group);
    if (workers > 0)
        DestroyJobQueue();
}

void BM_CullingGroupPlainLoop(benchmark::State& state)
{
    const int64_t count = state.range(0);
    CullingGroupBenchScene& scene = GetCullingGroupBenchScene(count);
    std::vector<uint8_t> states(static_cast<size_t>(count));
    float squaredBands[3];
    // Squared once here (400, 3600 and 22500), so the loop needs no square root.
    for (int i = 0; i < 3; ++i)
        squaredBands[i] = kCullingGroupBenchBands[i] * kCullingGroupBenchBands[i];
    for (auto _ : state)
    {
        for (size_t i = 0; i < size_t(count); ++i)
        {
            const Sphere& sphere = scene.spheres[i];
            bool visible = true;
            // There is no early exit: all six planes are tested even after one fails. A sphere
            // passes while its center is at most a radius behind the plane: with radius 2,
            // distance -1.5 passes and -2.5 fails.
            for (const Plane& plane : scene.planes)
                visible &= Dot(plane.m_Normal, sphere.m_Center) + plane.m_Distance >= -sphere.m_Radius;
            const float squared = SqrMagnitude(sphere.m_Center) - sphere.m_Radius * sphere.m_Radius;
            uint8_t band = 0;
            // The band is the number of bounds below the value: 5000 exceeds 400 and 3600, giving
            // band 2, and a visible sphere then stores 0x82.
            for (float bound : squaredBands)
                band += bound < squared ? 1 : 0;
            states[i] = uint8_t((visible ? 0x80 : 0) | band);
        }
        benchmark::DoNotOptimize(states.data());
        // Makes the compiler treat the state writes as observed, so they stay in each iteration.
        benchmark::ClobberMemory();
    }
    ReportSpheresPerMicrosecond(state, count);
}

void BM_StreamCullingGroupSpheres(benchmark::State& state)
{
    const int64_t count = state.range(0);
    CullingGroupBenchScene& scene = GetCullingGroupBenchScene(count);
    std::vector<uint8_t> states(static_cast<size_t>(count), 0x81);
    for (auto _ : state)
    {
        float sum = 0.0f;
        uint32_t bits = 0;
        for (size_t i = 0; i < size_t(count); ++i)
        {
            const Sphere& sphere = scene.spheres[i];
            sum += sphere.m_Center.x + sphere.m_Center.y + sphere.m_Center.z + sphere.m_Radius;
            bits += states[i];
        }
        // Using both sums keeps the reads from being optimized away.
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(bits);
    }
    ReportSpheresPerMicrosecond(state, count);
}

// Registered during static initialization. The names carry the arguments of the registrations
// below, so a changed count must be changed here too. Because of the &&, the second ratio is
// registered only if the first call returns true.
const bool s_CullingGroupRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_CullingGroupSpheres/100000/0", "BM_CullingGroupPlainLoop/100000") &&
    BenchmarkTimesReporter::RegisterRatio("BM_CullingGroupSpheres/1000000/7", "BM_StreamCullingGroupSpheres/1000000");
} // namespace

// Wall time is measured because part of the work may run on worker threads, whose time the main
// thread's CPU clock leaves out.
BENCHMARK(BM_CullingGroupSpheres)
    ->Args({100000, 0})
    ->Args({1000000, 7})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_CullingGroupPlainLoop)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamCullingGroupSpheres)->Arg(1000000)->Unit(benchmark::kMicrosecond);
