// Trail point recording against its peer in the same run; each ratio counter is this run's
// processor time over its peer's:
// - the trail module's step over 1,000 moving particles whose rings have grown to 64 points, one
//   point each per step with the oldest expiring as the newest arrives, against a plain loop that
//   reads the same 16-byte points from three position rows and stores them at the same ring
//   positions ("x_store", aim: at most 1.5); both sides move the particles with the same loop;
// - the rings of 1,000 particles doubled from 4 to 64 points, on its own ("BM_TrailRingDoubling");
// and the heap allocations of one recording step after warm-up ("allocations", aim 0).
#include <benchmark/benchmark.h>

#include <ctime>
#include <xmmintrin.h>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Modules/TrailModule.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
constexpr size_t kTrailedParticles = 1000;
constexpr size_t kRingPoints = 64;
constexpr float kTrailStep = 0.02f;

double TrailThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

template<typename Pass>
double TimeTrailPasses(benchmark::State& state, Pass&& pass)
{
    const double start = TrailThreadNanoseconds();
    for (auto _ : state)
        pass();
    return (TrailThreadNanoseconds() - start) / double(state.iterations());
}

double g_StoreNanoseconds = 0.0;

// The particles' motion between two recordings, the same loop on both sides: it stands for the
// system's integration, which is no work of the recording, so it is kept as cheap as it can be.
void MoveTrailRow(float* x, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        x[i] += 0.5f;
}

// Particles in a row moving along x; each lives 100 s and its trail a share of that which holds
// kRingPoints - 1 steps, so that in the steady state every step adds one point and drops one.
struct TrailBench
{
    ParticleSystemParticles* particles = ParticleSystemParticles::Create(kMemParticles);
    TrailModule trail;
    ParticleSystemReadOnlyState settings;
    ParticleSystemState systemState;

    TrailBench()
    {
        particles->ReserveForCount(kTrailedParticles);
        particles->Resize(kTrailedParticles);
        for (size_t i = 0; i < kTrailedParticles; ++i)
        {
            particles->position.x[i] = 0.0f;
            particles->position.y[i] = float(i);
            particles->position.z[i] = 0.0f;
            particles->size.x[i] = 1.0f;
            particles->randomSeed[i] = uint32_t(i * 2654435761u);
            particles->agePercent[i] = 10.0f;
            particles->inverseStartLifetime[i] = 0.01f;
        }
        particles->EnableTrailRings();
        trail.SetEnabled(true);
        trail.worldSpaceChanged = false;
        trail.minVertexDistance = 0.0f;
        trail.lifetime.Reset(kMinMaxCurveScalar, (float(kRingPoints) - 1.5f) * kTrailStep / 100.0f);
    }
    ~TrailBench() { particles->Release(); }

    void Step()
    {
        MoveTrailRow(particles->position.x.data(), kTrailedParticles);
        trail.Update(settings, systemState, *particles, 0, kTrailStep);
    }
};

void BM_TrailPointStorePeer(benchmark::State& state)
{
    // The same points as the module records, read from three position rows as it reads them.
    std::vector<ParticleTrailPosition> points(kTrailedParticles * kRingPoints);
    std::vector<uint64_t> heads(kTrailedParticles, kRingPoints - 1);
    std::vector<float> xs(kTrailedParticles, 0.0f);
    std::vector<float> ys(kTrailedParticles);
    std::vector<float> zs(kTrailedParticles, 0.0f);
    for (size_t i = 0; i < kTrailedParticles; ++i)
        ys[i] = float(i);
    float clock = 0.0f;
    const double nanoseconds = TimeTrailPasses(state, [&] {
        MoveTrailRow(xs.data(), kTrailedParticles);
        clock += kTrailStep;
        ParticleTrailPosition* const entries = points.data();
        uint64_t* const ringHeads = heads.data();
        const float* const x = xs.data();
        const float* const y = ys.data();
        const float* const z = zs.data();
        const float now = clock;
        // Four points at a time, turned from rows into records: one at a time, the three row
        // loads between the scattered stores run this loop about three times slower here.
        static_assert(kTrailedParticles % 4 == 0);
        const __m128 time = _mm_set1_ps(now);
        for (size_t i = 0; i < kTrailedParticles; i += 4)
        {
            __m128 px = _mm_loadu_ps(x + i);
            __m128 py = _mm_loadu_ps(y + i);
            __m128 pz = _mm_loadu_ps(z + i);
            __m128 pt = time;
            _MM_TRANSPOSE4_PS(px, py, pz, pt);
            const __m128 records[4] = {px, py, pz, pt};
            for (size_t k = 0; k < 4; ++k)
            {
                const uint64_t head = (ringHeads[i + k] + 1) & (kRingPoints - 1);
                _mm_storeu_ps(&entries[(i + k) * kRingPoints + head].x, records[k]);
                ringHeads[i + k] = head;
            }
        }
        benchmark::DoNotOptimize(entries);
        benchmark::ClobberMemory();
    });
    g_StoreNanoseconds = nanoseconds;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTrailedParticles));
}
BENCHMARK(BM_TrailPointStorePeer)->Unit(benchmark::kMicrosecond);

void BM_TrailRecording(benchmark::State& state)
{
    TrailBench bench;
    // Warm-up: the rings grow to their steady length and fill.
    for (size_t k = 0; k < 2 * kRingPoints; ++k)
        bench.Step();
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    bench.Step();
    state.counters["allocations"] = double(GetThreadAllocationCount() - allocationsBefore);
    state.counters["ring"] = double(bench.particles->trailPositions.GetRingLength());
    const double nanoseconds = TimeTrailPasses(state, [&] { bench.Step(); });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kTrailedParticles));
    if (g_StoreNanoseconds > 0.0)
        state.counters["x_store"] = nanoseconds / g_StoreNanoseconds;
}
BENCHMARK(BM_TrailRecording)->Unit(benchmark::kMicrosecond);

void BM_TrailRingDoubling(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        ParticleSystemParticles* particles = ParticleSystemParticles::Create(kMemParticles);
        particles->ReserveForCount(kTrailedParticles);
        particles->Resize(kTrailedParticles);
        particles->EnableTrailRings();
        ParticleTrailRings& rings = particles->trailPositions;
        for (size_t i = 0; i < kTrailedParticles; ++i)
        {
            for (size_t k = 0; k < 4; ++k)
                rings.GetEntry(i, k) = ParticleTrailPosition{float(k), 0.0f, 0.0f, float(k)};
            rings.SetRing(i, 3, 0, 4);
        }
        state.ResumeTiming();
        while (rings.GetRingLength() < kRingPoints && rings.Grow(kTrailedParticles))
        {
        }
        benchmark::DoNotOptimize(rings.GetEntry(0, 0));
        state.PauseTiming();
        particles->Release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TrailRingDoubling)->Unit(benchmark::kMicrosecond);
} // namespace
