// The legacy renderer's quads of a full emitter (16,250 particles, 65,000 vertices of 36 bytes)
// against a STREAM-like write of the same bytes, and the sorted billboards' depth sort against
// std::sort of the same (depth, index) pairs, in the same program so that both see the same
// compiler flags, machine and particles. Counters: "x_stream", the billboards' processor time over
// the plain write's (aim: at most 1 / 0.6, the quads written at 60 % of the write's rate or more);
// "sort_x_std", the sorted mode's extra time over the billboards' against std::sort alone; and
// "allocations", the heap allocations of one draw's quads after warm-up (the sorted mode's two
// temporary blocks, none for the others).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Legacy/LegacyParticleQuads.h"

namespace
{
constexpr int32_t kQuadParticles = kMaxLegacyParticleCount;

double QuadThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

template<class Pass>
double TimeQuadPasses(benchmark::State& state, Pass&& pass)
{
    const double start = QuadThreadNanoseconds();
    for (auto _ : state)
        pass();
    return (QuadThreadNanoseconds() - start) / double(state.iterations());
}

std::vector<LegacyParticle>& Particles()
{
    static std::vector<LegacyParticle> particles = [] {
        std::vector<LegacyParticle> made(static_cast<size_t>(kQuadParticles));
        std::mt19937 random(11);
        std::uniform_real_distribution<float> spread(-20.0f, 20.0f);
        for (LegacyParticle& particle : made)
        {
            particle = LegacyParticle{};
            particle.position = Vector3f(spread(random), spread(random), spread(random));
            particle.velocity = Vector3f(spread(random), spread(random), spread(random));
            particle.size = 0.5f;
            particle.energy = 1.0f;
            particle.startEnergy = 2.0f;
            particle.color = ColorRGBA32(200, 100, 50, 255);
        }
        return made;
    }();
    return particles;
}

LegacyParticleNodeData Node(int32_t mode)
{
    LegacyParticleNodeData data;
    data.viewMatrix.Set(2, 3, -50.0f);
    data.sizePerDepth = -0.05f;
    data.renderMode = mode;
    data.particleCount = kQuadParticles;
    data.particles = Particles().data();
    return data;
}

double g_StreamNanoseconds = 0.0;
double g_BillboardNanoseconds = 0.0;
double g_SortNanoseconds = 0.0;

// The write of every vertex's 36 bytes, as plain stores of values computed per vertex.
void BM_LegacyQuadsStreamPeer(benchmark::State& state)
{
    std::vector<LegacyParticleVertex> out(size_t(kQuadParticles) * 4);
    const std::vector<LegacyParticle>& particles = Particles();
    g_StreamNanoseconds = TimeQuadPasses(state, [&] {
        LegacyParticleVertex* vertex = out.data();
        for (const LegacyParticle& particle : particles)
            for (int corner = 0; corner < 4; ++corner, ++vertex)
            {
                vertex->position = particle.position;
                vertex->normal = Vector3f(0.0f, 0.0f, 1.0f);
                std::memcpy(vertex->color, &particle.color, 4);
                vertex->uv[0] = float(corner & 1);
                vertex->uv[1] = float(corner >> 1);
            }
        benchmark::DoNotOptimize(out.data());
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size() * sizeof(LegacyParticleVertex)));
}
BENCHMARK(BM_LegacyQuadsStreamPeer);

void BM_LegacyQuadsBillboards(benchmark::State& state)
{
    std::vector<LegacyParticleVertex> out(size_t(kQuadParticles) * 4);
    const LegacyParticleNodeData data = Node(kLegacyParticleBillboard);
    GenerateLegacyParticleQuads(out.data(), data, false); // warm-up
    g_BillboardNanoseconds = TimeQuadPasses(state, [&] {
        GenerateLegacyParticleQuads(out.data(), data, false);
        benchmark::DoNotOptimize(out.data());
    });
    if (g_StreamNanoseconds > 0.0)
        state.counters["x_stream"] = g_BillboardNanoseconds / g_StreamNanoseconds;
    const uint64_t before = GetThreadAllocationCount();
    GenerateLegacyParticleQuads(out.data(), data, false);
    state.counters["allocations"] = double(GetThreadAllocationCount() - before);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size() * sizeof(LegacyParticleVertex)));
}
BENCHMARK(BM_LegacyQuadsBillboards);

void BM_LegacyQuadsStretched(benchmark::State& state)
{
    std::vector<LegacyParticleVertex> out(size_t(kQuadParticles) * 4);
    LegacyParticleNodeData data = Node(kLegacyParticleStretched);
    data.lengthScale = 2.0f;
    const double nanoseconds = TimeQuadPasses(state, [&] {
        GenerateLegacyParticleQuads(out.data(), data, false);
        benchmark::DoNotOptimize(out.data());
    });
    if (g_StreamNanoseconds > 0.0)
        state.counters["x_stream"] = nanoseconds / g_StreamNanoseconds;
}
BENCHMARK(BM_LegacyQuadsStretched);

// The same (depth, index) pairs the sorted mode builds, sorted by std::sort alone.
void BM_LegacyDepthSortStdPeer(benchmark::State& state)
{
    const std::vector<LegacyParticle>& particles = Particles();
    std::vector<std::pair<float, int32_t>> keys(particles.size());
    g_SortNanoseconds = TimeQuadPasses(state, [&] {
        for (size_t i = 0; i < particles.size(); ++i)
            keys[i] = {particles[i].position.z, int32_t(i)};
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(keys.data());
    });
}
BENCHMARK(BM_LegacyDepthSortStdPeer);

void BM_LegacyQuadsSortedBillboards(benchmark::State& state)
{
    std::vector<LegacyParticleVertex> out(size_t(kQuadParticles) * 4);
    const LegacyParticleNodeData data = Node(kLegacyParticleSortedBillboard);
    GenerateLegacyParticleQuads(out.data(), data, false);
    const double nanoseconds = TimeQuadPasses(state, [&] {
        GenerateLegacyParticleQuads(out.data(), data, false);
        benchmark::DoNotOptimize(out.data());
    });
    if (g_SortNanoseconds > 0.0 && g_BillboardNanoseconds > 0.0)
        state.counters["sort_x_std"] = (nanoseconds - g_BillboardNanoseconds) / g_SortNanoseconds;
    const uint64_t before = GetThreadAllocationCount();
    GenerateLegacyParticleQuads(out.data(), data, false);
    state.counters["allocations"] = double(GetThreadAllocationCount() - before);
}
BENCHMARK(BM_LegacyQuadsSortedBillboards);
} // namespace
