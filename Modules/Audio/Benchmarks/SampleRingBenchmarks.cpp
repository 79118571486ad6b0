// The decoder-to-mixer ring: a block of 1024 stereo frames written and read back, against two
// memcpy calls of the same bytes into and out of a buffer of the ring's size, with the heap
// allocations per block counted after warm-up.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Modules/Audio/Public/SampleRingBuffer.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr size_t kRingFrames = 1024;
constexpr int kRingChannels = 2;

void BM_SampleRingWriteRead(benchmark::State& state)
{
    SampleRingBuffer* ring = SampleRingBuffer::Create(kRingChannels, 48000);
    std::vector<float> in(kRingFrames * kRingChannels, 0.25f);
    std::vector<float> out(in.size());
    ring->Write(in.data(), kRingFrames);
    ring->Read(out.data(), out.size());
    const uint64_t before = GetThreadAllocationCount();
    uint64_t blocks = 0;
    for (auto _ : state)
    {
        ring->Write(in.data(), kRingFrames);
        benchmark::DoNotOptimize(ring->Read(out.data(), out.size()));
        benchmark::ClobberMemory();
        ++blocks;
    }
    state.counters["allocations"] = static_cast<double>(GetThreadAllocationCount() - before) / static_cast<double>(blocks);
    SampleRingBuffer::Destroy(ring);
}

void BM_MemcpyWriteRead(benchmark::State& state)
{
    std::vector<uint8_t> buffer(SampleRingBuffer::CapacityFor(kRingChannels, 48000));
    std::vector<float> in(kRingFrames * kRingChannels, 0.25f);
    std::vector<float> out(in.size());
    const size_t bytes = in.size() * sizeof(float);
    size_t offset = 0;
    for (auto _ : state)
    {
        memcpy(buffer.data() + offset, in.data(), bytes);
        memcpy(out.data(), buffer.data() + offset, bytes);
        benchmark::ClobberMemory();
        offset = (offset + bytes) % (buffer.size() - bytes);
    }
}
} // namespace

BENCHMARK(BM_SampleRingWriteRead)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MemcpyWriteRead)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
