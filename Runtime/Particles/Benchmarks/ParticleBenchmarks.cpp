// The particle data's hot passes against their peers in the same program, so each pair sees the
// same compiler flags, machine and data; every ratio counter is this run's processor time over its
// peer's (registered just before it):
// - MinMaxCurve::Evaluate4 in every mode over 1,000 and 1,000,000 particles against the keyed curve
//   evaluated per particle ("x_keyed", aim: at most 1/3 in cache for the closed form);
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

// Normalised ages and random values of `count` particles (a multiple of four).
struct CurveInputs
{
    std::vector<float> ages;
    std::vector<float> randoms;
    explicit CurveInputs(size_t count) : ages(count), randoms(count)
    {
        Rand random(2027);
        for (size_t i = 0; i < count; ++i)
        {
            ages[i] = random.GetFloat();
            randoms[i] = random.GetFloat();
        }
    }
};

// The keyed-curve peer's processor time per pass, by particle count.
double g_KeyedNanosecondsByCount[2] = {0.0, 0.0};
int CountSlot(size_t count)
{
    return count <= 1000 ? 0 : 1;
}

void BM_CurveKeyedPerParticle(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    const CurveInputs inputs(count);
    const MinMaxCurve curve = MakeOptimizedCurve();
    const AnimationCurveFloat keyed = curve.GetMaxCurve()->curve;
    const float scalar = curve.GetScalar();
    std::vector<float> out(count);
    const double nanoseconds = TimePasses(state, [&] {
        for (size_t i = 0; i < count; ++i)
            out[i] = keyed.Evaluate(inputs.ages[i]) * scalar;
        benchmark::DoNotOptimize(out.data());
    });
    g_KeyedNanosecondsByCount[CountSlot(count)] = nanoseconds;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(BM_CurveKeyedPerParticle)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Evaluate4 in each mode (0 constant, 1 curve, 2 two curves, 3 two constants; modes 1 and 2 also
// without their closed form: arg 4 and 5) over the particles, against the keyed peer of the same count.
MinMaxCurve MakeCurveOfMode(int64_t mode)
{
    MinMaxCurve curve = MakeOptimizedCurve();
    switch (mode)
    {
    case 0: curve.Reset(kMinMaxCurveScalar, 2.0f); break;
    case 2:
    case 5:
        curve.SetMode(kMinMaxCurveTwoCurves);
        curve.EditMinCurve() = curve.GetMaxCurve()->curve;
        break;
    case 3:
        curve.Reset(kMinMaxCurveTwoScalars, 2.0f);
        curve.SetMinScalar(1.0f);
        break;
    default: break;
    }
    if (mode >= 4)
    {
        // A fourth key takes the keyed path.
        AnimationCurveFloat& keys = curve.EditMaxCurve();
        keys.AddKeyAt(0.7f, 0.5f);
        if (mode == 5)
            curve.EditMinCurve().AddKeyAt(0.7f, 0.5f);
        if (mode == 4)
            curve.SetMode(kMinMaxCurveCurve);
    }
    curve.RefreshOptimizedFlag();
    return curve;
}

void BM_CurveEvaluate4(benchmark::State& state)
{
    const int64_t mode = state.range(0);
    const size_t count = size_t(state.range(1));
    const CurveInputs inputs(count);
    const MinMaxCurve curve = MakeCurveOfMode(mode);
    std::vector<float> out(count);
    const double nanoseconds = TimePasses(state, [&] {
        for (size_t i = 0; i < count; i += 4)
            curve.Evaluate4(inputs.ages.data() + i, inputs.randoms.data() + i, out.data() + i);
        benchmark::DoNotOptimize(out.data());
    });
    SetRatio(state, "x_keyed", nanoseconds, g_KeyedNanosecondsByCount[CountSlot(count)]);
    state.counters["optimized"] = curve.IsOptimized() ? 1.0 : 0.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(BM_CurveEvaluate4)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1000, 1000000}})
    ->Unit(benchmark::kMicrosecond);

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
