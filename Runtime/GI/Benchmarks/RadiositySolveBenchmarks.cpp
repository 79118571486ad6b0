// One radiosity solve of 10,000 clusters with 30 form factors each, four bounces from black,
// against a bare loop doing the same multiply-adds (aim: within 2 times); the kit allocations a
// solve makes after warm-up are counted (aim: 0).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GI/Kit/Data/ClusterMaterialBuffers.h"
#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/Data/RadSystemCore.h"
#include "Runtime/GI/Kit/GeoMemory.h"
#include "Runtime/GI/Kit/RadiositySolver.h"
#include "Runtime/GI/Kit/Tests/CountingGeoAllocator.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

namespace
{
constexpr uint32_t kSolveBenchmarkClusters = 10000;
constexpr uint32_t kSolveBenchmarkFormFactors = 30;

// Every cluster sees 30 others spread over the system, half of its view in all; albedo 0.6 and
// some emission, so four bounces from black never converge.
struct SolveBenchmarkSystem
{
    // Each colour buffer gets 16 bytes a cluster and 64 more, 160,064 in all. Aligned can use up
    // to 15 of the spare bytes, which leaves at least 49 for whatever the buffer holds besides its
    // colours.
    SolveBenchmarkSystem()
        : m_Ranges(kSolveBenchmarkClusters), m_Environment(kSolveBenchmarkClusters),
          m_AlbedoMemory(kSolveBenchmarkClusters * 16 + 64), m_EmissionMemory(kSolveBenchmarkClusters * 16 + 64)
    {
        for (uint32_t k = 0; k < kSolveBenchmarkClusters; ++k)
        {
            // The current size of the list is where this cluster's records will start, so it must
            // be read before they are appended. Cluster 2 starts at 60.
            m_Ranges[k] = {uint32_t(m_FormFactors.size()), kSolveBenchmarkFormFactors};
            // The multipliers scatter the reads over memory: cluster 0 sees 4729, then 9458, and
            // cluster 1 starts at 2648. The largest sum is about 82 million, so 32 bits do not
            // overflow. Each weight is 0.5 / 30, and the 30 of them add up to 0.5.
            for (uint32_t i = 0; i < kSolveBenchmarkFormFactors; ++i)
                m_FormFactors.push_back({(k * 7919u + (i + 1) * 104729u) % kSolveBenchmarkClusters,
                    0.5f / float(kSolveBenchmarkFormFactors)});
            m_Environment[k] = {};
        }
        // The core borrows the vectors' storage, so they must be full by now and must not grow
        // later. A copy of this struct would still point into the original.
        m_Core.m_ClusterCount = kSolveBenchmarkClusters;
        m_Core.m_FormFactorCount = uint32_t(m_FormFactors.size());
        m_Core.m_Ranges = m_Ranges.data();
        m_Core.m_FormFactors = m_FormFactors.data();
        m_Core.m_Environment = m_Environment.data();
        // The count is set before the workspace is passed to the two functions that create the
        // buffers.
        m_Workspace.m_ClusterCount = kSolveBenchmarkClusters;
        m_Albedo = Enlighten::CreateAlbedoBuffer(&m_Workspace, Aligned(m_AlbedoMemory));
        m_Emission = Enlighten::CreateEmissiveBuffer(&m_Workspace, Aligned(m_EmissionMemory));
        for (uint32_t k = 0; k < kSolveBenchmarkClusters; ++k)
            for (int c = 0; c < 3; ++c)
            {
                // Albedo is the same everywhere, while emission runs from 0 to 0.6 by cluster and
                // channel. Cluster 5 gets 0.5, 0.6 and, as 7 % 7 is 0, black in the last channel.
                m_Albedo->m_Colours[k][c] = 0.6f;
                m_Emission->m_Colours[k][c] = float((k + c) % 7) * 0.1f;
            }
        // With a black sky the emission is the only source of light, which matches the bare loop,
        // where there is no sky term.
        m_Sky.SetZero();
    }

    static void* Aligned(std::vector<unsigned char>& memory)
    {
        // Rounds up to a multiple of 16. An address ending in 8 moves on by 8; an aligned one
        // gives 16 - 0, which the second modulo turns into 0.
        const uintptr_t address = reinterpret_cast<uintptr_t>(memory.data());
        return memory.data() + ((16 - address % 16) % 16);
    }

    std::vector<Enlighten::FormFactorRange> m_Ranges;
    std::vector<Enlighten::FormFactor> m_FormFactors;
    std::vector<Enlighten::ClusterEnvironmentWeights> m_Environment;
    std::vector<unsigned char> m_AlbedoMemory;
    std::vector<unsigned char> m_EmissionMemory;
    Enlighten::RadSystemCore m_Core;
    Enlighten::InputWorkspace m_Workspace;
    // Placed inside m_AlbedoMemory, as m_Emission is in m_EmissionMemory, so both are valid only
    // while those vectors keep their storage.
    Enlighten::AlbedoBuffer* m_Albedo = nullptr;
    Enlighten::EmissiveBuffer* m_Emission = nullptr;
    SphericalHarmonicsL2 m_Sky;
};

void BM_GIRadiositySolve(benchmark::State& state)
{
    CountingGeoAllocator allocator;
    SolveBenchmarkSystem system;
    Enlighten::RadiositySolution* solution = Enlighten::CreateRadiositySolution(&system.m_Core);
    if (solution == nullptr)
    {
        state.SkipWithError("no solution");
        return;
    }
    const size_t radiosityBytes = sizeof(float) * 3 * kSolveBenchmarkClusters;
    // Run once before the allocation count is read, so that anything allocated by a first solve is
    // left out.
    Enlighten::SolveRadiosity(system.m_Core, *system.m_Albedo, *system.m_Emission, system.m_Sky, {}, *solution);
    const uint64_t allocations = allocator.GetAllocationCount();
    for (auto _ : state)
    {
        // Back to black for each iteration, as the bare loop does. Radiosity carried over would
        // start each solve nearer to convergence, and the two sides would no longer do the same
        // work.
        std::memset(solution->m_Radiosity, 0, radiosityBytes);
        Enlighten::SolveRadiosity(system.m_Core, *system.m_Albedo, *system.m_Emission, system.m_Sky, {}, *solution);
        benchmark::DoNotOptimize(solution->m_Gathered[0][0]);
    }
    // Shows whether the last solve ran all the bounces the bare loop does; fewer would make the
    // ratio meaningless.
    state.counters["bounces"] = double(solution->m_LastBounceCount);
    state.counters["kitAllocationsPerSolve"] =
        double(allocator.GetAllocationCount() - allocations) / double(state.iterations());
    Enlighten::ReleaseRadiositySolution(solution);
}

// The same four bounces and final gather as plain loops over the same records.
void BM_BareFormFactorBounces(benchmark::State& state)
{
    SolveBenchmarkSystem system;
    std::vector<float> current(kSolveBenchmarkClusters * 3), next(kSolveBenchmarkClusters * 3),
        gathered(kSolveBenchmarkClusters * 3);
    const Enlighten::RadSystemCore& core = system.m_Core;
    for (auto _ : state)
    {
        std::memset(current.data(), 0, current.size() * sizeof(float));
        // One pass more than there are bounces: with four, passes 0 to 3 each produce new
        // radiosity and pass 4 is the final gather.
        for (int bounce = 0; bounce <= Enlighten::kMaxBouncesPerSolve; ++bounce)
        {
            for (uint32_t k = 0; k < kSolveBenchmarkClusters; ++k)
            {
                float sum[3] = {0.0f, 0.0f, 0.0f};
                const Enlighten::FormFactorRange& range = core.m_Ranges[k];
                for (uint32_t f = range.m_First; f < range.m_First + range.m_Count; ++f)
                {
                    const Enlighten::FormFactor& formFactor = core.m_FormFactors[f];
                    for (int c = 0; c < 3; ++c)
                        sum[c] += formFactor.m_Value * current[formFactor.m_Cluster * 3 + c];
                }
                for (int c = 0; c < 3; ++c)
                {
                    gathered[k * 3 + c] = sum[c];
                    // Written to a second array, so every cluster in a pass gathers from the
                    // previous bounce alone. In the first pass the sums are 0 and this is just the
                    // emission.
                    next[k * 3 + c] = system.m_Emission->m_Colours[k][c] + system.m_Albedo->m_Colours[k][c] * sum[c];
                }
            }
            // Swapping exchanges the buffers without copying. After the last pass nothing reads
            // next, so it is left where it is.
            if (bounce < Enlighten::kMaxBouncesPerSolve)
                current.swap(next);
        }
        benchmark::DoNotOptimize(gathered.data());
    }
}
} // namespace

BENCHMARK(BM_GIRadiositySolve)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareFormFactorBounces)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

const bool s_RadiositySolveRatio = BenchmarkTimesReporter::RegisterRatio("BM_GIRadiositySolve", "BM_BareFormFactorBounces");
