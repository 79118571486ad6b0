// The cloth frame's stall: 20 skinned two-bone cylinders, each simulated by a Cloth, run through
// the player-loop entries 114 and 115 on the null device with three job workers, for 50 frames.
// The measured side does main-thread work between the entries for as long as the cloth job took
// on its own (calibrated before the timing) and times only the wait inside entry 115; the peer
// runs the entries back to back and times both, which is the job's whole duration as the main
// thread sees it. The ratio is the share of the job that other main-thread work does not hide, plus
// the upload of the results (aim: well below 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Physics/Cloth/Tests/ClothFrameScene.h"

namespace
{
constexpr int kStallCloths = 20;
constexpr int kStallFrames = 50;
constexpr int kStallWorkers = 3;

using StallClock = std::chrono::steady_clock;

double SecondsSince(StallClock::time_point start)
{
    return std::chrono::duration<double>(StallClock::now() - start).count();
}

// The main thread's other work between the entries: busy for `seconds`.
void OtherMainThreadWork(double seconds)
{
    const StallClock::time_point start = StallClock::now();
    while (SecondsSince(start) < seconds)
    {
    }
}

// The entries back to back: the job's whole duration as the main thread waits for it.
double ExposedFrame(ClothFrameScene& scene)
{
    const StallClock::time_point start = StallClock::now();
    scene.BeginFrame();
    EndClothFrame();
    return SecondsSince(start);
}

void BM_PhysicsClothStallBehindMainThreadWork(benchmark::State& state)
{
    ClothFrameScene scene(kStallWorkers, kStallCloths);
    // The job's own duration, measured after a warm-up, is how long the other work lasts.
    for (int frame = 0; frame < kStallFrames; ++frame)
        ExposedFrame(scene);
    double job = 0.0;
    for (int frame = 0; frame < kStallFrames; ++frame)
        job += ExposedFrame(scene);
    job /= double(kStallFrames);
    for (auto _ : state)
    {
        double stall = 0.0;
        for (int frame = 0; frame < kStallFrames; ++frame)
        {
            scene.BeginFrame();
            OtherMainThreadWork(job);
            const StallClock::time_point wait = StallClock::now();
            EndClothFrame();
            stall += SecondsSince(wait);
        }
        state.SetIterationTime(stall);
    }
    state.counters["job ms"] = job * 1000.0;
    if (const char* error = scene.CheckSimulated())
        state.SkipWithError(error);
}

void BM_PhysicsClothStallJobDuration(benchmark::State& state)
{
    ClothFrameScene scene(kStallWorkers, kStallCloths);
    for (int frame = 0; frame < kStallFrames; ++frame)
        ExposedFrame(scene);
    for (auto _ : state)
    {
        double exposed = 0.0;
        for (int frame = 0; frame < kStallFrames; ++frame)
            exposed += ExposedFrame(scene);
        state.SetIterationTime(exposed);
    }
    if (const char* error = scene.CheckSimulated())
        state.SkipWithError(error);
}

BENCHMARK(BM_PhysicsClothStallBehindMainThreadWork)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PhysicsClothStallJobDuration)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

const bool s_PhysicsClothStallRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_PhysicsClothStallBehindMainThreadWork", "BM_PhysicsClothStallJobDuration");
} // namespace
