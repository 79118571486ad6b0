// PrepareValues for a program of 20 parameters (6 floats, 10 vectors, 4 matrices) whose values a
// sheet holds, against two peers: a memcpy of the same value bytes (the limit), and a hand-written
// loop that takes each value by its known index from plain arrays and writes the same stream (the
// fair peer: the work without the search by name). The hand-written stream is checked against
// PrepareValues' before it is timed. After the first frame the stream goes into the same array
// again and must not allocate: the thread's allocation calls are counted across the frames (the
// counter "allocations" must be 0).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Benchmarks/BenchmarkShaderParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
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

// The fair peer's plain arrays: per table entry the index of its value, per value its byte offset
// and element count, and the value bytes.
struct ByIndexValues
{
    std::vector<int32_t> valueIndex;
    std::vector<uint32_t> elementSize;
    std::vector<uint32_t> offset;
    std::vector<uint32_t> count;
    std::vector<uint8_t> bytes;

    explicit ByIndexValues(const PrepareValuesBench& bench)
    {
        const ShaderParameterSheet& sheet = bench.sheet;
        const GpuProgramParameters& params = bench.params;
        for (size_t i = 0; i < params.m_ValueParams.size(); ++i)
        {
            const ShaderParamType type = GetValueEntrySection(int32_t(i), params.m_ScalarCount, params.m_VectorCount);
            valueIndex.push_back(sheet.Find(type, params.m_ValueParams[i].m_NameID));
            elementSize.push_back(GetShaderParamElementSize(type));
        }
        for (int32_t index = 0; index < sheet.GetCount(); ++index)
        {
            offset.push_back(GetShaderParamOffset(sheet.GetPackedWord(index)));
            count.push_back(uint32_t(sheet.GetArraySize(index)));
        }
        bytes.assign(sheet.GetValueBytes(), sheet.GetValueBytes() + sheet.GetValueByteSize());
    }

    // The stream PrepareValues writes for this program: one value block, then the empty texture,
    // buffer and sampler blocks.
    size_t Write(uint8_t* out) const
    {
        uint8_t* at = out;
        for (size_t i = 0; i < valueIndex.size(); ++i)
        {
            const int32_t index = valueIndex[i];
            const uint16_t header[2] = {uint16_t(i), uint16_t(count[index])};
            std::memcpy(at, header, 4);
            const size_t size = size_t(count[index]) * elementSize[i];
            std::memcpy(at + 4, bytes.data() + offset[index], size);
            at += 4 + size;
        }
        const uint32_t tail[4] = {0x0000FFFFu, 0u, 0xFFFFFFFFu, 0u};
        std::memcpy(at, tail, sizeof(tail));
        return size_t(at - out) + sizeof(tail);
    }
};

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

void BM_ByIndexValues20(benchmark::State& state)
{
    PrepareValuesBench& bench = GetPrepareValuesBench();
    const ByIndexValues values(bench);
    dynamic_array<uint8_t> prepared;
    PrepareValues(bench.params, bench.sheet, prepared);
    std::vector<uint8_t> out(prepared.size() + 64);
    const size_t written = values.Write(out.data());
    if (written != prepared.size() || std::memcmp(out.data(), prepared.data(), written) != 0)
    {
        state.SkipWithError("the hand-written stream differs from PrepareValues'");
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(values.Write(out.data()));
        benchmark::ClobberMemory();
    }
    state.counters["stream_bytes"] = double(written);
}

const bool s_PrepareValuesRatio = BenchmarkTimesReporter::RegisterRatio("BM_PrepareValues20", "BM_MemcpyValueBytes20");
const bool s_PrepareValuesFairRatio = BenchmarkTimesReporter::RegisterRatio("BM_PrepareValues20", "BM_ByIndexValues20");
} // namespace

BENCHMARK(BM_PrepareValues20);
BENCHMARK(BM_MemcpyValueBytes20);
BENCHMARK(BM_ByIndexValues20);
