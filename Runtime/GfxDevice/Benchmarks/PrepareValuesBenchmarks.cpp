// PrepareValues for a program of 20 parameters (6 floats, 10 vectors, 4 matrices) whose values a
// sheet holds, against a memcpy of the same value bytes. After the first frame the stream goes into
// the same array again and must not allocate: the thread's allocation calls are counted across the
// frames (the counter "allocations" must be 0).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Benchmarks/BenchmarkShaderParameters.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/ShaderParameterSheet.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
struct PrepareValuesBench
{
    GpuProgramParameters params;
    ShaderParameterSheet sheet;
    size_t valueBytes = 0;

    PrepareValuesBench() { valueBytes = AddBenchmarkShaderParameters("_PrepareBench", params, sheet); }
};

PrepareValuesBench& GetPrepareValuesBench()
{
    static PrepareValuesBench bench;
    return bench;
}

void BM_PrepareValues20(benchmark::State& state)
{
    PrepareValuesBench& bench = GetPrepareValuesBench();
    dynamic_array<uint8_t> out;
    PrepareValues(bench.params, bench.sheet, out); // the first frame grows the array
    const uint64_t callsBefore = GetThreadAllocationCount();
    for (auto _ : state)
    {
        out.clear();
        PrepareValues(bench.params, bench.sheet, out);
        benchmark::DoNotOptimize(out.data());
    }
    const uint64_t allocations = GetThreadAllocationCount() - callsBefore;
    state.counters["allocations"] = double(allocations);
    state.counters["stream_bytes"] = double(out.size());
    if (allocations != 0)
        state.SkipWithError("PrepareValues allocated after the first frame");
}

void BM_MemcpyValueBytes20(benchmark::State& state)
{
    PrepareValuesBench& bench = GetPrepareValuesBench();
    std::vector<uint8_t> source(bench.valueBytes, 1);
    std::vector<uint8_t> destination(bench.valueBytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}

const bool s_PrepareValuesRatio = BenchmarkTimesReporter::RegisterRatio("BM_PrepareValues20", "BM_MemcpyValueBytes20");
} // namespace

BENCHMARK(BM_PrepareValues20);
BENCHMARK(BM_MemcpyValueBytes20);
