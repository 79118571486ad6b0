// The particle data's hot passes against their peers in the same program, so each pair sees the
// same compiler flags, machine and data; every ratio counter is this run's processor time over its
// peer's (registered just before it):
// - the four-wide closed-form curve evaluation against the keyed curve evaluated per particle
//   ("x_keyed", aim: well below 1);
// - the bounds from 100,000 particles against a plain read of the same position and size arrays
//   ("x_stream", aim: at most 1.5) and the bounds from the settings alone ("x_particles" of the
//   procedural run, against the particle bounds);
// - growing a storage with every group on against memcpy of the same bytes into new blocks of the
//   new size ("x_memcpy");
// and the heap allocations of one bounds and one capacity pass after warm-up ("allocations", aim 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "Runtime/Math/Random.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleBounds.h"
#include "Runtime/Particles/System/ParticleCapacity.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
constexpr size_t kParticleCount = 100000;

// The thread's processor time: on a shared machine, wall time also counts the time others ran.
double ThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// Peers' per-pass processor times, by the name of the ratio that reads them.
double g_KeyedNanoseconds = 0.0;
double g_StreamNanoseconds = 0.0;
double g_ParticleBoundsNanoseconds = 0.0;
double g_MemcpyNanoseconds = 0.0;

// Runs `pass` once per iteration and answers its processor time per pass.
template<typename Pass>
double TimePasses(benchmark::State& state, Pass&& pass)
{
    const double start = ThreadNanoseconds();
    for (auto _ : state)
        pass();
    return (ThreadNanoseconds() - start) / double(state.iterations());
}

void SetRatio(benchmark::State& state, const char* name, double nanoseconds, double peer)
{
    if (peer > 0.0)
        state.counters[name] = nanoseconds / peer;
}

// A storage of kParticleCount particles spread over a 20 m cube, sizes 0.5 to 1.5.
ParticleSystemParticles* MakeParticles()
{
    ParticleSystemParticles* p = ParticleSystemParticles::Create(kMemParticles);
    p->ReserveForCount(kParticleCount);
    p->Resize(kParticleCount);
    Rand random(2027);
    for (size_t i = 0; i < kParticleCount; ++i)
    {
        p->position.x[i] = random.GetFloat() * 20.0f - 10.0f;
        p->position.y[i] = random.GetFloat() * 20.0f - 10.0f;
        p->position.z[i] = random.GetFloat() * 20.0f - 10.0f;
        p->velocity.x[i] = p->velocity.y[i] = p->velocity.z[i] = 0.0f;
        p->moduleVelocity.x[i] = p->moduleVelocity.y[i] = p->moduleVelocity.z[i] = 0.0f;
        p->size.x[i] = 0.5f + random.GetFloat();
        p->rotation.z[i] = 0.0f;
        p->agePercent[i] = random.GetFloat() * 100.0f;
        p->inverseStartLifetime[i] = 1.0f;
        p->randomSeed[i] = random.Get();
    }
    return p;
}

struct ParticleDeleter
{
    void operator()(ParticleSystemParticles* p) const { p->Release(); }
};
using ParticlesHandle = std::unique_ptr<ParticleSystemParticles, ParticleDeleter>;

// A three-key curve from 0 to 1 in mode 1, its closed form built.
MinMaxCurve MakeOptimizedCurve()
{
    MinMaxCurve curve;
    curve.Reset(kMinMaxCurveCurve, 2.0f);
    const AnimationCurveFloat::KeyframeType keys[3] = {{0.0f, 0.0f, 0.0f, 3.0f}, {0.4f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.2f, -1.0f, 0.0f}};
    curve.EditMaxCurve().SetKeys(keys, 3);
    curve.RefreshOptimizedFlag();
    return curve;
}

void BM_CurveKeyedPerParticle(benchmark::State& state)
{
    ParticlesHandle particles(MakeParticles());
    const MinMaxCurve curve = MakeOptimizedCurve();
    const AnimationCurveFloat keyed = curve.GetMaxCurve()->curve;
    const float scalar = curve.GetScalar();
    std::vector<float> out(kParticleCount);
    g_KeyedNanoseconds = TimePasses(state, [&] {
        const float* ages = particles->agePercent.data();
        for (size_t i = 0; i < kParticleCount; ++i)
            out[i] = keyed.Evaluate(ages[i] * 0.01f) * scalar;
        benchmark::DoNotOptimize(out.data());
    });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticleCount));
}
BENCHMARK(BM_CurveKeyedPerParticle)->Unit(benchmark::kMillisecond);

void BM_CurveEvaluate4Optimized(benchmark::State& state)
{
    ParticlesHandle particles(MakeParticles());
    const MinMaxCurve curve = MakeOptimizedCurve();
    std::vector<float> out(kParticleCount);
    const float randoms[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const double nanoseconds = TimePasses(state, [&] {
        const float* ages = particles->agePercent.data();
        for (size_t i = 0; i < kParticleCount; i += 4)
        {
            const float t[4] = {ages[i] * 0.01f, ages[i + 1] * 0.01f, ages[i + 2] * 0.01f, ages[i + 3] * 0.01f};
            curve.Evaluate4(t, randoms, out.data() + i);
        }
        benchmark::DoNotOptimize(out.data());
    });
    SetRatio(state, "x_keyed", nanoseconds, g_KeyedNanoseconds);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticleCount));
}
BENCHMARK(BM_CurveEvaluate4Optimized)->Unit(benchmark::kMillisecond);

// The least any bounds pass must do: read every position and size once.
void BM_BoundsStreamRead(benchmark::State& state)
{
    ParticlesHandle particles(MakeParticles());
    g_StreamNanoseconds = TimePasses(state, [&] {
        float low = 1e30f;
        float high = -1e30f;
        const ParticleSystemParticles& p = *particles;
        for (size_t i = 0; i < kParticleCount; ++i)
        {
            const float s = p.size.x[i];
            low = std::min(low, std::min(p.position.x[i], std::min(p.position.y[i], p.position.z[i])) - s);
            high = std::max(high, std::max(p.position.x[i], std::max(p.position.y[i], p.position.z[i])) + s);
        }
        benchmark::DoNotOptimize(low);
        benchmark::DoNotOptimize(high);
    });
}
BENCHMARK(BM_BoundsStreamRead)->Unit(benchmark::kMillisecond);

void RunBounds(benchmark::State& state, bool fromParticles)
{
    ParticlesHandle particles(MakeParticles());
    auto modules = std::make_unique<ParticleSystemModules>();
    ParticleSystemReadOnlyState settings;
    ParticleSystemState systemState;
    systemState.supportsProcedural = !fromParticles;
    const Vector3f gravity(0.0f, -9.81f, 0.0f);
    UpdateParticleBounds(*particles, systemState, settings, *modules, nullptr, gravity);
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    UpdateParticleBounds(*particles, systemState, settings, *modules, nullptr, gravity);
    state.counters["allocations"] = double(GetThreadAllocationCount() - allocationsBefore);
    const double nanoseconds = TimePasses(state, [&] {
        UpdateParticleBounds(*particles, systemState, settings, *modules, nullptr, gravity);
        benchmark::DoNotOptimize(systemState.boundsMax);
    });
    if (fromParticles)
    {
        g_ParticleBoundsNanoseconds = nanoseconds;
        SetRatio(state, "x_stream", nanoseconds, g_StreamNanoseconds);
    }
    else
    {
        SetRatio(state, "x_particles", nanoseconds, g_ParticleBoundsNanoseconds);
    }
}

void BM_BoundsFromParticles(benchmark::State& state)
{
    RunBounds(state, true);
}
BENCHMARK(BM_BoundsFromParticles)->Unit(benchmark::kMillisecond);

void BM_BoundsProcedural(benchmark::State& state)
{
    RunBounds(state, false);
}
BENCHMARK(BM_BoundsProcedural)->Unit(benchmark::kMicrosecond);

void BM_CapacityPass(benchmark::State& state)
{
    ParticlesHandle particles(MakeParticles());
    auto modules = std::make_unique<ParticleSystemModules>();
    modules->emission.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    size_t granted = 0;
    auto pass = [&] {
        ReserveExpectedParticles(*particles, *modules);
        const size_t first = ReserveNewParticles(*particles, 1000000, 10, granted);
        CompactNewParticles(*particles, first, kParticleCount, 0);
    };
    pass();
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    pass();
    state.counters["allocations"] = double(GetThreadAllocationCount() - allocationsBefore);
    TimePasses(state, pass);
}
BENCHMARK(BM_CapacityPass)->Unit(benchmark::kMicrosecond);

// The bytes a reserve moves: every array of a storage with every group on.
constexpr size_t kAllGroupArrays = 3 * 3 /* position, velocity, module velocity */ + 3 + 3 + 3 + 3 + 3 + 3
    + 4 /* color, seed, age, inverse lifetime */ + 3 + 3 + 2 + 8 /* custom data */;

ParticleSystemParticles* MakeAllGroups(size_t count)
{
    ParticleSystemParticles* p = ParticleSystemParticles::Create(kMemParticles);
    p->Reserve(count);
    p->Resize(count);
    p->EnableRotationAxis();
    p->EnableAngularVelocity();
    p->EnableRotation3D();
    p->EnableCurrentSize();
    p->EnableSize3D();
    p->EnableInheritedVelocity();
    p->EnableNoiseSum();
    p->EnableNoiseValue();
    p->EnableCustomData(0);
    p->EnableCustomData(1);
    p->SetEmissionAccumulatorCount(2);
    return p;
}

void BM_GrowMemcpy(benchmark::State& state)
{
    // Growth writes into memory it has just been given: so does the peer, array by array.
    const size_t arrayBytes = kParticleCount * sizeof(float);
    std::vector<char> source(arrayBytes, 1);
    double nanoseconds = 0.0;
    for (auto _ : state)
    {
        const double start = ThreadNanoseconds();
        void* blocks[kAllGroupArrays];
        for (size_t i = 0; i < kAllGroupArrays; ++i)
        {
            blocks[i] = AllocateMemory(arrayBytes * 2, 16, kMemDynamicArray);
            memcpy(blocks[i], source.data(), arrayBytes);
        }
        nanoseconds += ThreadNanoseconds() - start;
        benchmark::DoNotOptimize(blocks[0]);
        state.PauseTiming();
        for (void* block : blocks)
            FreeMemory(block, kMemDynamicArray);
        state.ResumeTiming();
    }
    g_MemcpyNanoseconds = nanoseconds / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(arrayBytes * kAllGroupArrays));
}
BENCHMARK(BM_GrowMemcpy)->Unit(benchmark::kMillisecond);

void BM_GrowReserveAllGroups(benchmark::State& state)
{
    double nanoseconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        ParticlesHandle particles(MakeAllGroups(kParticleCount));
        state.ResumeTiming();
        const double start = ThreadNanoseconds();
        particles->Reserve(kParticleCount * 2);
        nanoseconds += ThreadNanoseconds() - start;
        benchmark::DoNotOptimize(particles->position.x.data());
        state.PauseTiming();
        particles.reset();
        state.ResumeTiming();
    }
    SetRatio(state, "x_memcpy", nanoseconds / double(state.iterations()), g_MemcpyNanoseconds);
}
BENCHMARK(BM_GrowReserveAllGroups)->Unit(benchmark::kMillisecond);
} // namespace
