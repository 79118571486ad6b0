#pragma once
// How the solver's benchmark files time a scene in the engine's solver and in the peer: the median
// of 1000 steps after 100 warm-up steps, one thread, each scene built from its text through each
// solver's own interface; the engine's runs also count its heap allocations under "Physics2D" per
// timed step.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/2D/Solver/TestSupport/PeerWorld.h"
#include "Runtime/2D/Solver/TestSupport/SolverScene.h"
#include "Runtime/Memory/Allocation.h"

namespace solver2d
{
constexpr float kBenchStep = 0.02f;
constexpr int32_t kWarmUpSteps = 100;
constexpr int32_t kTimedSteps = 1000;

inline Scene ParseBenchScene(const std::string& text)
{
    Scene scene;
    std::string error;
    if (!ParseScene(text, &scene, &error))
        std::fprintf(stderr, "SolverBenchmarks: %s\n", error.c_str());
    return scene;
}

inline double MedianMilliseconds(std::vector<double>& samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

/// Heap allocations under "Physics2D" while the hook counts.
inline int64_t gTimedPhysics2DAllocations = 0;

/// The median step time; with allocations given, the Physics2D allocations of the timed steps.
template <typename StepFunction>
double TimeSteps(StepFunction&& step, int64_t* allocations = nullptr)
{
    for (int32_t i = 0; i < kWarmUpSteps; ++i)
        step();
    std::vector<double> samples;
    samples.reserve(kTimedSteps);
    gTimedPhysics2DAllocations = 0;
    if (allocations != nullptr)
    {
        SetAllocationCountHook([](size_t, MemLabelIdentifier label) {
            if (label == kMemPhysics2D)
                ++gTimedPhysics2DAllocations;
        });
    }
    for (int32_t i = 0; i < kTimedSteps; ++i)
    {
        auto start = std::chrono::steady_clock::now();
        step();
        auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    if (allocations != nullptr)
    {
        SetAllocationCountHook(nullptr);
        *allocations = gTimedPhysics2DAllocations;
    }
    return MedianMilliseconds(samples);
}

inline void RunEngineScene(benchmark::State& state, const Scene& scene)
{
    for (auto _ : state)
    {
        SolverSceneWorld solver(scene);
        int64_t allocations = 0;
        double median = TimeSteps([&] { solver.Step(kBenchStep, 8, 3); }, &allocations);
        state.SetIterationTime(median / 1000.0);
        state.counters["spill_bytes"] = static_cast<double>(solver.world->GetScratchStack().GetSpilledBytes());
        state.counters["physics2d_allocs_per_step"] = static_cast<double>(allocations) / kTimedSteps;
    }
}

inline void RunPeerScene(benchmark::State& state, const Scene& scene, bool continuous)
{
    for (auto _ : state)
    {
        solverpeer::PeerWorld peer(scene.gravityX, scene.gravityY);
        peer.SetContinuous(continuous);
        BuildPeerScene(scene, &peer);
        double median = TimeSteps([&] { peer.Step(kBenchStep, 8, 3); });
        state.SetIterationTime(median / 1000.0);
    }
}
} // namespace solver2d
