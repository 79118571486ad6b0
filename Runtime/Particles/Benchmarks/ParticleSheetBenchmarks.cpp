// Sheet positions of 100,000 particles against a STREAM-like write of the same 400,000 bytes in
// the same program; the reporter prints each pass's processor time over the write's (aim: the
// positions at 60 % of the write's speed or better, a ratio of at most 1/0.6):
// - the constant shortcut (both frame curves constant), one value written to every particle;
// - the default ramp (an optimised curve, two random draws a particle);
// - a single random row over a random start (three draws a particle).
#include <benchmark/benchmark.h>

#include <memory>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

// Its own namespace: the benchmark program's files share compilation batches.
namespace ParticleSheetBench
{
constexpr size_t kParticles = 100000;

struct ParticleDeleter
{
    void operator()(ParticleSystemParticles* p) const { p->Release(); }
};
using ParticlesHandle = std::unique_ptr<ParticleSystemParticles, ParticleDeleter>;

ParticlesHandle MakeParticles()
{
    ParticlesHandle p(ParticleSystemParticles::Create(kMemParticles));
    p->ReserveForCount(kParticles);
    p->Resize(kParticles);
    Rand random(194);
    for (size_t i = 0; i < kParticles; ++i)
    {
        p->agePercent[i] = random.GetFloat() * 100.0f;
        p->randomSeed[i] = random.Get();
    }
    return p;
}

struct PositionBuffer
{
    PositionBuffer() : data(static_cast<float*>(AllocateMemory(sizeof(float) * kParticles, 16, kMemParticles))) {}
    ~PositionBuffer() { FreeMemory(data, kMemParticles); }
    float* data;
};

void RunSheet(benchmark::State& state, const UVModule& module)
{
    ParticlesHandle p = MakeParticles();
    PositionBuffer out;
    for (auto _ : state)
    {
        module.EvaluateSheetPositions(*p, out.data);
        benchmark::DoNotOptimize(out.data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof(float) * kParticles));
}

void BM_SheetWritePeer(benchmark::State& state)
{
    PositionBuffer out;
    float value = 0.25f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(value);
        for (size_t i = 0; i < kParticles; ++i)
            out.data[i] = value;
        benchmark::DoNotOptimize(out.data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof(float) * kParticles));
}
BENCHMARK(BM_SheetWritePeer)->Unit(benchmark::kMicrosecond);

void BM_SheetConstant(benchmark::State& state)
{
    UVModule module;
    module.SetEnabled(true);
    module.tilesX = 4;
    module.tilesY = 4;
    module.frameOverTime.Reset(kMinMaxCurveScalar, 0.3f);
    RunSheet(state, module);
}
BENCHMARK(BM_SheetConstant)->Unit(benchmark::kMicrosecond);

void BM_SheetRamp(benchmark::State& state)
{
    UVModule module;
    module.SetEnabled(true);
    module.tilesX = 4;
    module.tilesY = 4;
    module.cycles = 2.0f;
    RunSheet(state, module);
}
BENCHMARK(BM_SheetRamp)->Unit(benchmark::kMicrosecond);

void BM_SheetRandomRow(benchmark::State& state)
{
    UVModule module;
    module.SetEnabled(true);
    module.tilesX = 4;
    module.tilesY = 2;
    module.animationType = 1;
    module.randomRow = true;
    module.startFrame.Reset(kMinMaxCurveTwoScalars, 0.5f);
    RunSheet(state, module);
}
BENCHMARK(BM_SheetRandomRow)->Unit(benchmark::kMicrosecond);

const bool kRatios[] = {
    BenchmarkTimesReporter::RegisterCpuRatio("BM_SheetConstant", "BM_SheetWritePeer"),
    BenchmarkTimesReporter::RegisterCpuRatio("BM_SheetRamp", "BM_SheetWritePeer"),
    BenchmarkTimesReporter::RegisterCpuRatio("BM_SheetRandomRow", "BM_SheetWritePeer"),
};
} // namespace ParticleSheetBench
