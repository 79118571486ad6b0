// The difference of the committed and the requested sets of 10,000 systems (a tenth replaced),
// walked by the sorted GUID set, against std::set_difference both ways over sorted arrays of the
// same GUIDs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GI/Enlighten/Containers/GuidContainers.h"

namespace
{
// Also the shift that makes a replacement: index i + 10,000 lies beyond every committed index, so
// it can't match one.
constexpr uint64_t kDifferenceBenchmarkSystems = 10000;

// The product wraps modulo 2^64, so GUID order does not follow index order. The plain index in the
// second half keeps any two GUIDs distinct.
Geo::GeoGuid DifferenceBenchmarkGuid(uint64_t index)
{
    return {index * 0x9E3779B97F4A7C15ull, index};
}

void BM_SortedGuidSetDifference(benchmark::State& state)
{
    SortedGuidSet<Geo::GeoGuid> committed;
    SortedGuidSet<Geo::GeoGuid> requested;
    for (uint64_t i = 0; i < kDifferenceBenchmarkSystems; ++i)
    {
        committed.Add(DifferenceBenchmarkGuid(i));
        // Index 20 is requested as 10,020 while 21 stays 21. The sets thus share 9,000 GUIDs, and
        // each holds 1,000 that the other lacks.
        requested.Add(DifferenceBenchmarkGuid(i % 10 == 0 ? i + kDifferenceBenchmarkSystems : i));
    }
    // The hashes are dropped: the calls are there so that work done on a first request falls
    // before the timed loop.
    committed.GetContentHash();
    requested.GetContentHash();
    dynamic_array<Geo::GeoGuid> added;
    dynamic_array<Geo::GeoGuid> removed;
    added.reserve(kDifferenceBenchmarkSystems);
    removed.reserve(kDifferenceBenchmarkSystems);
    for (auto _ : state)
    {
        added.clear();
        removed.clear();
        benchmark::DoNotOptimize(committed.Difference(requested, added, removed));
    }
}

void BM_StdSetDifferenceBothWays(benchmark::State& state)
{
    std::vector<Geo::GeoGuid> committed;
    std::vector<Geo::GeoGuid> requested;
    for (uint64_t i = 0; i < kDifferenceBenchmarkSystems; ++i)
    {
        committed.push_back(DifferenceBenchmarkGuid(i));
        requested.push_back(DifferenceBenchmarkGuid(i % 10 == 0 ? i + kDifferenceBenchmarkSystems : i));
    }
    // std::set_difference needs both ranges in the same order. Sorting them here keeps its cost
    // out of the timing.
    std::sort(committed.begin(), committed.end());
    std::sort(requested.begin(), requested.end());
    std::vector<Geo::GeoGuid> added;
    std::vector<Geo::GeoGuid> removed;
    added.reserve(kDifferenceBenchmarkSystems);
    removed.reserve(kDifferenceBenchmarkSystems);
    for (auto _ : state)
    {
        // back_inserter appends, so without clearing the results would pile up over the
        // iterations. Clearing a vector keeps its capacity, and 10,000 reserved is ample for 1,000
        // entries each way.
        added.clear();
        removed.clear();
        // One call finds one direction only: requested without committed is added, and the swapped
        // call gives removed.
        std::set_difference(requested.begin(), requested.end(), committed.begin(), committed.end(), std::back_inserter(added));
        std::set_difference(committed.begin(), committed.end(), requested.begin(), requested.end(), std::back_inserter(removed));
        benchmark::DoNotOptimize(added.size() + removed.size());
    }
}
} // namespace

BENCHMARK(BM_SortedGuidSetDifference)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StdSetDifferenceBothWays)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

const bool s_DifferenceRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_SortedGuidSetDifference", "BM_StdSetDifferenceBothWays");
