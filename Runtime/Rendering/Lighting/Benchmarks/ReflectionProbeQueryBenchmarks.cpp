// The closest-probe query as renderers make it: 10,000 renderer boxes over 64 enabled cube probes,
// beside a plain loop computing the same overlap weights of every probe box, and the per-object
// blend record computed from the manager's snapshot for the same boxes. A whole frame of the
// manager (entries and default blend data rebuilt, then every renderer's blend record) counts its
// heap allocations after warm-up ("allocs/frame", aim 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"

namespace
{
// Measures reflection probe look-up for many renderer boxes in one shared scene, built on first
// use and then kept. Two benchmarks ask the manager or its snapshot, one intersects plain copies
// of the probe boxes as a baseline, and the last rebuilds the manager's entries before blending,
// as a frame would. The sums they build up keep the results in use, so the compiler can't remove
// the queries.
constexpr int kReflectionQueryProbes = 64;
constexpr int kReflectionQueryRenderers = 10000;

struct ReflectionQueryScene
{
    std::vector<AABB> renderers;
    // Copies of the probes' world bounds, which let the baseline loop run without touching the
    // manager.
    std::vector<AABB> probeBoxes;
};

/// 64 probes of 6-unit boxes on a 4 x 4 x 4 lattice 4 units apart, and renderer boxes scattered
/// through it.
const ReflectionQueryScene& GetReflectionQueryScene()
{
    // The scene is allocated once and never freed, so no destructor runs for it at exit. The
    // manager is created before the loop that adds probes to it.
    static const ReflectionQueryScene* scene = [] {
        auto* made = new ReflectionQueryScene();
        SetWorldPlaying(true);
        CreateActiveGameObjectLists();
        CreateReflectionProbes();
        for (int i = 0; i < kReflectionQueryProbes; ++i)
        {
            GameObject& gameObject = CreateGameObject("Probe", {"Transform"});
            // The index is split into base-4 digits, x fastest: probe 27 gives 3, 2 and 1, so it
            // sits at (12, 8, 4).
            static_cast<Transform*>(FindComponentOfType(gameObject, *Transform::GetClassTypeRecord()))
                ->SetPosition(Vector3f(float(i % 4) * 4.0f, float(i / 4 % 4) * 4.0f, float(i / 16) * 4.0f));
            auto* probe = static_cast<ReflectionProbe*>(CreateObjectOfType(ReflectionProbe::GetClassTypeRecord()));
            // Boxes of 6 units at a spacing of 4 overlap their neighbours by 2, so a renderer can
            // touch several probes.
            probe->GetSettings().m_BoxSize = Vector3f(6.0f, 6.0f, 6.0f);
            // Steps of 1, 4 and 16 in the index all change i % 3, so neighbours along an axis
            // never share an importance.
            probe->GetSettings().m_Importance = int16_t(i % 3);
            gameObject.AppendComponent(*probe);
            probe->AddToManager();
            // Read last, once the position, the size and the owning object are set.
            made->probeBoxes.push_back(probe->GetWorldBounds());
        }
        // A fixed seed gives the same sequence in each run, which keeps timings comparable.
        uint32_t seed = 7u;
        for (int i = 0; i < kReflectionQueryRenderers; ++i)
        {
            // seed is captured by reference, so the sequence carries on although the lambda is
            // made anew for each renderer.
            auto next = [&seed] {
                seed = seed * 1664525u + 1013904223u;
                // The top 24 bits fit a float exactly, so the result is at least 0 and stays below
                // 1.
                return float(seed >> 8) / float(1u << 24);
            };
            // Centres range from -1 to 13, just past the probe centres at 0 to 12, and half-sizes
            // from 0.2 to 1.2.
            made->renderers.push_back(AABB(Vector3f(next() * 14.0f - 1.0f, next() * 14.0f - 1.0f, next() * 14.0f - 1.0f),
                Vector3f(0.2f + next(), 0.2f + next(), 0.2f + next())));
        }
        return made;
    }();
    return *scene;
}

void BM_ReflectionProbeClosestProbes(benchmark::State& state)
{
    const ReflectionQueryScene& scene = GetReflectionQueryScene();
    const ReflectionProbes& manager = *GetReflectionProbes();
    // One array serves all the queries, so its storage can be reused from one to the next.
    dynamic_array<ReflectionProbeBlendInfo> out(kMemTempAlloc);
    double found = 0.0;
    for (auto _ : state)
    {
        // Reset in each pass, so the counter below is the mean for a single pass, whatever the
        // iteration count.
        found = 0.0;
        for (const AABB& bounds : scene.renderers)
        {
            manager.GetClosestProbes(bounds, nullptr, kReflectionProbeUsageBlend, out);
            found += double(out.size());
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["probes per renderer"] = found / double(scene.renderers.size());
}

void BM_ReflectionProbePlainWeights(benchmark::State& state)
{
    const ReflectionQueryScene& scene = GetReflectionQueryScene();
    std::vector<float> weights;
    // A renderer adds at most one weight per probe box, so the array never grows inside the timed
    // loop.
    weights.reserve(scene.probeBoxes.size());
    double found = 0.0;
    for (auto _ : state)
    {
        found = 0.0;
        for (const AABB& bounds : scene.renderers)
        {
            weights.clear();
            for (const AABB& box : scene.probeBoxes)
            {
                // The overlap runs from the larger minimum to the smaller maximum. A renderer from
                // 2 to 4 against a probe box from -3 to 3 leaves 2 to 3 on each axis, a volume of
                // 1. Boxes that only touch still count: their volume of 0 is raised to 0.00001.
                const Vector3f low = Max(bounds.GetMin(), box.GetMin());
                const Vector3f high = Min(bounds.GetMax(), box.GetMax());
                if (low.x <= high.x && low.y <= high.y && low.z <= high.z)
                    weights.push_back(std::max((high.x - low.x) * (high.y - low.y) * (high.z - low.z), 0.00001f));
            }
            found += double(weights.size());
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["probes per renderer"] = found / double(scene.renderers.size());
}

void BM_ReflectionProbeSnapshotBlend(benchmark::State& state)
{
    const ReflectionQueryScene& scene = GetReflectionQueryScene();
    // The reference is taken once, since nothing in the timed loop rebuilds the entries.
    const ReflectionProbeSnapshot& snapshot = GetReflectionProbes()->GetSnapshot();
    float total = 0.0f;
    for (auto _ : state)
    {
        total = 0.0f;
        for (const AABB& bounds : scene.renderers)
            total += snapshot.ComputeBlendData(bounds, -1, -1, kReflectionProbeUsageBlend).blendFactor;
        benchmark::DoNotOptimize(total);
    }
}

void BM_ReflectionProbeFrame(benchmark::State& state)
{
    const ReflectionQueryScene& scene = GetReflectionQueryScene();
    ReflectionProbes& manager = *GetReflectionProbes();
    auto frame = [&] {
        // The rebuild comes first, so that the blends below read this frame's entries.
        manager.RebuildEntries();
        float total = 0.0f;
        for (const AABB& bounds : scene.renderers)
            total += manager.GetSnapshot().ComputeBlendData(bounds, -1, -1, kReflectionProbeUsageBlend).blendFactor;
        return total;
    };
    // Warm-up: the entry and box arrays have their storage.
    for (int i = 0; i < 2; ++i)
        benchmark::DoNotOptimize(frame());
    // Counting begins after the warm-up, so the first growth of the arrays is left out. The
    // counter is per thread and sees only what the calling thread allocates.
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        benchmark::DoNotOptimize(frame());
        allocations += GetThreadAllocationCount() - before;
    }
    state.counters["allocs/frame"] = double(allocations) / double(state.iterations());
}
} // namespace

// The lighting program's ratio report finds the first three by name, so renaming one here means
// changing it there too.
BENCHMARK(BM_ReflectionProbeClosestProbes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReflectionProbePlainWeights)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReflectionProbeSnapshotBlend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReflectionProbeFrame)->Unit(benchmark::kMillisecond);
