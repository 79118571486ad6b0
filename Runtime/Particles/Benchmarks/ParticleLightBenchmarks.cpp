// The hand-over of particle lights to a view against its peer in the same program; the ratio the
// reporter prints after the table is the hand-over's processor time over the peer's:
// - 10,000 placed point lights spread round a camera, culled for the view until 20 are visible
//   (sphere and rectangle, the entry with its counted reference) against a plain
//   partial sort of the same 10,000 camera distances to the nearest 20 ("walked": the lights the
//   hand-over looked at);
// - the same with only the last 20 lights in view, so that all 10,000 are walked;
// and the heap allocations of a warm step that places the 10,000 and hands 20 over
// ("allocations", aim 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Lights/ParticleLightInstances.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/Lights/LightCulling.h"
#include "Runtime/Rendering/Culling/Lights/Tests/LightCullingTestCamera.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

// Its own namespace: the benchmark program's files share compilation batches.
namespace ParticleLightBench
{
constexpr size_t kLights = 10000;
constexpr int32_t kHandedOver = 20;

uint64_t g_Allocations = 0;
void CountAllocation(size_t, MemLabelIdentifier)
{
    ++g_Allocations;
}

/// A system of 10,000 light-carrying particles with its lights placed, and a view looking down -z.
struct LightScene
{
    explicit LightScene(bool onlyLastInView)
    {
        light = SharedLightData::Create(kMemDefault);
        light->m_Type = kLightPoint;
        light->m_Range = 1.0f;
        particles = ParticleSystemParticles::Create(kMemParticles);
        particles->EnableLightFlags();
        particles->ReserveForCount(kLights);
        particles->Resize(kLights);
        modules->lights.SetEnabled(true);
        modules->lights.useParticleColor = false;
        modules->lights.alphaAffectsIntensity = false;
        modules->lights.sizeAffectsRange = false;
        readOnly.moveWithTransform = kParticleSimulationWorld;
        uint32_t seed = 12345;
        const auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        ParticleSystemParticles& p = *particles;
        for (size_t i = 0; i < kLights; ++i)
        {
            // One value a statement: the order of a call's arguments is the compiler's.
            const float x = 120.0f * next() - 60.0f;
            const float y = 120.0f * next() - 60.0f;
            float z = 120.0f * next() - 60.0f;
            if (onlyLastInView)
                z = i + kHandedOver >= kLights ? -20.0f : 30.0f + z * 0.25f;
            p.position.x[i] = onlyLastInView && i + kHandedOver >= kLights ? x * 0.1f : x;
            p.position.y[i] = onlyLastInView && i + kHandedOver >= kLights ? y * 0.1f : y;
            p.position.z[i] = z;
            p.velocity.x[i] = p.velocity.y[i] = p.velocity.z[i] = 0.0f;
            p.moduleVelocity.x[i] = p.moduleVelocity.y[i] = p.moduleVelocity.z[i] = 0.0f;
            p.size.x[i] = 1.0f;
            p.color[i] = ColorRGBA32(255, 255, 255, 255);
            p.randomSeed[i] = uint32_t(i);
            p.agePercent[i] = 0.0f;
            p.inverseStartLifetime[i] = 1.0f;
            p.lightFlags.Assign(i, true);
            distances.push_back(std::sqrt(p.position.x[i] * p.position.x[i] + p.position.y[i] * p.position.y[i] + z * z));
        }
        SetForwardLightCullingCamera(16.0f / 9.0f, camera, parameters);
        instances.RefreshTemplate(light, 1, false);
        Place();
    }
    ~LightScene()
    {
        DropView();
        SharedLightDataArray::Release(results.m_VisibleLights.m_Lights);
        instances.Release();
        light->Release();
        particles->Release();
    }
    void Place() { instances.Place(modules->lights, *modules, readOnly, state, *particles); }
    int32_t HandOver() { return instances.Cull(kHandedOver, kLightPoint, camera, parameters, results); }
    /// The view lets go of its entries, keeping the list's storage as a renderer reusing it would.
    void DropView()
    {
        VisibleLightList& list = results.m_VisibleLights;
        for (VisibleLight& entry : list.m_Lights)
            entry.m_LightData->Release();
        list.m_Lights.resize_uninitialized(0);
        std::memset(list.m_KindCounts, 0, sizeof(list.m_KindCounts));
    }

    SharedLightData* light = nullptr;
    ParticleSystemParticles* particles = nullptr;
    std::unique_ptr<ParticleSystemModules> modules = std::make_unique<ParticleSystemModules>();
    ParticleSystemReadOnlyState readOnly;
    ParticleSystemState state;
    ParticleLightInstances instances;
    LightCullingCamera camera;
    CullingParameters parameters;
    CullResults results;
    std::vector<float> distances;
};

/// The index of the last light the hand-over looked at, plus one.
size_t WalkedLights(const LightScene& scene)
{
    const dynamic_array<VisibleLight>& list = scene.results.m_VisibleLights.m_Lights;
    size_t walked = 0;
    for (size_t i = 0; i < scene.instances.GetPlacedCount(); ++i)
    {
        for (const VisibleLight& entry : list)
            walked = entry.m_LightData == &scene.instances.GetPlaced(i) ? i + 1 : walked;
    }
    return walked;
}

void HandOverLights(benchmark::State& state, bool onlyLastInView)
{
    LightScene scene(onlyLastInView);
    int32_t added = 0;
    for (auto _ : state)
    {
        added = scene.HandOver();
        scene.DropView();
    }
    scene.HandOver();
    state.counters["handed"] = double(added);
    state.counters["walked"] = double(WalkedLights(scene));
}

void BM_ParticleLightHandOver(benchmark::State& state)
{
    HandOverLights(state, false);
}
BENCHMARK(BM_ParticleLightHandOver)->Unit(benchmark::kMicrosecond);

void BM_ParticleLightHandOverAllWalked(benchmark::State& state)
{
    HandOverLights(state, true);
}
BENCHMARK(BM_ParticleLightHandOverAllWalked)->Unit(benchmark::kMicrosecond);

void PartialSortDistances(benchmark::State& state, bool onlyLastInView)
{
    LightScene scene(onlyLastInView);
    std::vector<float> scratch(scene.distances.size());
    for (auto _ : state)
    {
        std::copy(scene.distances.begin(), scene.distances.end(), scratch.begin());
        std::partial_sort(scratch.begin(), scratch.begin() + kHandedOver, scratch.end());
        benchmark::DoNotOptimize(scratch.data());
    }
}

void BM_ParticleLightPartialSortPeer(benchmark::State& state)
{
    PartialSortDistances(state, false);
}
BENCHMARK(BM_ParticleLightPartialSortPeer)->Unit(benchmark::kMicrosecond);

void BM_ParticleLightPartialSortPeerAllWalked(benchmark::State& state)
{
    PartialSortDistances(state, true);
}
BENCHMARK(BM_ParticleLightPartialSortPeerAllWalked)->Unit(benchmark::kMicrosecond);

// A warm step: every light placed again through the free list, then 20 handed to the view.
void BM_ParticleLightStepAllocations(benchmark::State& state)
{
    LightScene scene(false);
    // The first step back grows the free list to every instance once.
    for (int step = 0; step < 2; ++step)
    {
        scene.Place();
        scene.HandOver();
        scene.DropView();
    }
    uint64_t total = 0;
    for (auto _ : state)
    {
        g_Allocations = 0;
        SetAllocationCountHook(&CountAllocation);
        scene.Place();
        scene.HandOver();
        scene.DropView();
        SetAllocationCountHook(nullptr);
        total += g_Allocations;
    }
    state.counters["allocations"] = double(total) / double(state.iterations());
}
BENCHMARK(BM_ParticleLightStepAllocations)->Unit(benchmark::kMicrosecond);

const bool kRatios[] = {
    BenchmarkTimesReporter::RegisterCpuRatio("BM_ParticleLightHandOver", "BM_ParticleLightPartialSortPeer"),
    BenchmarkTimesReporter::RegisterCpuRatio("BM_ParticleLightHandOverAllWalked", "BM_ParticleLightPartialSortPeerAllWalked"),
};
} // namespace ParticleLightBench
