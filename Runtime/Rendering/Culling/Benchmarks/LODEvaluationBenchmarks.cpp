// LOD selection against its plain peer in the same run: one camera's evaluation of 10,000 groups
// (three levels each, a third of them cross-fading, a third animated) in groups per microsecond,
// against a loop that computes each group's distance and compares it with its levels' reach.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"

namespace
{
struct LODManagerBenchGroup
{
    Vector3f position;
    float size;
};

// The fixed seed gives both benchmarks the same groups. Heights are scaled to -30 to 30 against
// -300 to 300 sideways.
std::vector<LODManagerBenchGroup> MakeLODManagerBenchGroups(int count)
{
    std::mt19937 random(93);
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    std::uniform_real_distribution<float> size(0.5f, 8.0f);
    std::vector<LODManagerBenchGroup> groups(static_cast<size_t>(count));
    for (LODManagerBenchGroup& group : groups)
        group = {Vector3f(coordinate(random), coordinate(random) * 0.1f, coordinate(random)), size(random)};
    return groups;
}

// Descending, so the reach computed from them grows with the level; the plain loop's first match
// depends on this order.
constexpr float kLODManagerBenchHeights[3] = {0.5f, 0.2f, 0.05f};

LODParameters LODManagerBenchCamera()
{
    // The braces zero the fields that are not set below.
    LODParameters parameters{};
    parameters.m_CameraPosition = Vector3f(3.0f, 2.0f, -5.0f);
    parameters.m_FieldOfView = 60.0f;
    return parameters;
}

void BM_LODEvaluation(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    LODGroupManager manager(kMemRenderer);
    manager.Reserve(static_cast<size_t>(count) + 1);
    const std::vector<LODManagerBenchGroup> groups = MakeLODManagerBenchGroups(count);
    for (int i = 0; i < count; ++i)
    {
        LODGroupRecordSource source;
        source.lodCount = 3;
        for (int level = 0; level < 3; ++level)
        {
            source.screenRelativeHeight[level] = kLODManagerBenchHeights[level];
            source.fadeTransitionWidth[level] = 0.3f;
            source.hasRenderers[level] = true;
        }
        // By i % 3: 0 has fade mode 0, 1 has fade mode 1 without animation, and 2 has fade mode 1
        // with animation. For 10,000 groups that is 3334, 3333 and 3333.
        source.fadeMode = i % 3 == 0 ? 0 : 1;
        source.animateCrossFading = i % 3 == 2;
        manager.AddLODGroupRecord(source, groups[static_cast<size_t>(i)].position, groups[static_cast<size_t>(i)].size);
    }
    // Sized by the manager's own group count and not by `count`, because the manager is what
    // writes into them.
    std::vector<uint8_t> masks(manager.GetGroupCount(), 0);
    std::vector<float> fades(manager.GetGroupCount(), 0.0f);
    LODParameters camera = LODManagerBenchCamera();
    float drift = 0.0f;
    for (auto _ : state)
    {
        // The camera moves a little each frame, so the animated groups keep changing.
        camera.m_CameraPosition.z = -5.0f + drift;
        // Steps by 0.5 from 0 to 40.5 and then restarts, so z runs from -5 to 35.5 in a cycle of
        // 82 frames.
        drift = drift > 40.0f ? 0.0f : drift + 0.5f;
        manager.CalculateLODMasks(camera, masks.data(), fades.data(), 1.0f / 60.0f);
        benchmark::DoNotOptimize(masks.data());
        benchmark::DoNotOptimize(fades.data());
    }
    // Groups divided by 1e6 and then by seconds gives groups per microsecond.
    state.counters["groups_per_us"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count / 1e6, benchmark::Counter::kIsRate);
}

void BM_LODPlainLoop(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<LODManagerBenchGroup> groups = MakeLODManagerBenchGroups(count);
    std::vector<uint8_t> masks(static_cast<size_t>(count), 0);
    LODParameters camera = LODManagerBenchCamera();
    // Height of the view at distance 1: twice the tangent of half the angle, with degrees turned
    // into radians. For 60 degrees it is about 1.155.
    const float viewFactor = 2.0f * std::tan(camera.m_FieldOfView * 0.5f * 3.14159274f / 180.0f);
    float drift = 0.0f;
    for (auto _ : state)
    {
        // The same drift as in BM_LODEvaluation, so both follow the same camera path.
        camera.m_CameraPosition.z = -5.0f + drift;
        drift = drift > 40.0f ? 0.0f : drift + 0.5f;
        for (int i = 0; i < count; ++i)
        {
            const LODManagerBenchGroup& group = groups[static_cast<size_t>(i)];
            const Vector3f offset = group.position - camera.m_CameraPosition;
            // Height of the view at the group's distance; 20 units away it is about 23.1.
            const float relative = std::sqrt(Dot(offset, offset)) * viewFactor;
            uint8_t mask = 0;
            for (int level = 0; level < 3; ++level)
            {
                // The same as size / relative > height, with the division on the level's side. A
                // group of size 4 reaches 8, 20 and 80, so at 23.1 it takes level 2 and mask 4.
                // Beyond 80 no level matches and the mask stays 0.
                if (relative < group.size / kLODManagerBenchHeights[level])
                {
                    mask = static_cast<uint8_t>(1u << level);
                    // Without this the later levels, whose reach is longer, would overwrite the
                    // first match.
                    break;
                }
            }
            masks[static_cast<size_t>(i)] = mask;
        }
        benchmark::DoNotOptimize(masks.data());
    }
    state.counters["groups_per_us"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count / 1e6, benchmark::Counter::kIsRate);
}

// The argument becomes part of the benchmark's name, which the ratio below refers to.
BENCHMARK(BM_LODEvaluation)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LODPlainLoop)->Arg(10000)->Unit(benchmark::kMicrosecond);

const bool s_LODEvaluationRatio = BenchmarkTimesReporter::RegisterRatio("BM_LODEvaluation/10000", "BM_LODPlainLoop/10000");
} // namespace
