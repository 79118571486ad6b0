#pragma once
// The allocation calls of every thread while a benchmark's frames run, by label, told apart into
// those of the frame arenas (the calling thread's temporary stack allocator and the job
// allocators' linear blocks, reset every frame rather than freed block by block) and the heap
// ones, whose aim is 0. Each report prints the labels that allocated, so that an allocation can be
// found, not hidden. Header only; benchmark programs are the only users.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace corebenchmarkallocations
{
inline std::array<std::atomic<uint64_t>, kMemLabelCount + 1> g_Counts;

inline void Count(size_t, MemLabelIdentifier label)
{
    const uint32_t slot = uint32_t(label) < uint32_t(kMemLabelCount) ? uint32_t(label) : uint32_t(kMemLabelCount);
    g_Counts[slot].fetch_add(1, std::memory_order_relaxed);
}
} // namespace corebenchmarkallocations

inline bool IsCoreBenchmarkFrameArenaLabel(int32_t label)
{
    return label == kMemTempAlloc || label == kMemTempJobAlloc || label == kMemTempBackgroundJobAlloc;
}

/// Zeroes the counts and counts every allocation from here on.
inline void StartCountingCoreBenchmarkAllocations()
{
    for (std::atomic<uint64_t>& count : corebenchmarkallocations::g_Counts)
        count = 0;
    SetAllocationCountHook(&corebenchmarkallocations::Count);
}

/// Stops counting; the counts stay until the next start.
inline void StopCountingCoreBenchmarkAllocations()
{
    SetAllocationCountHook(nullptr);
}

/// The allocations counted, all of them or the heap ones alone.
inline uint64_t CoreBenchmarkAllocationTotal(bool heapOnly)
{
    uint64_t total = 0;
    for (int32_t label = 0; label <= kMemLabelCount; ++label)
    {
        if (!heapOnly || !IsCoreBenchmarkFrameArenaLabel(label))
            total += corebenchmarkallocations::g_Counts[size_t(label)].load();
    }
    return total;
}

/// The counters "allocs/frame" and "heap allocs/frame" over the benchmark's iterations, and a line
/// per label that allocated on stderr.
inline void ReportCoreBenchmarkAllocations(benchmark::State& state, const char* benchmark)
{
    const double frames = double(state.iterations());
    state.counters["allocs/frame"] = double(CoreBenchmarkAllocationTotal(false)) / frames;
    state.counters["heap allocs/frame"] = double(CoreBenchmarkAllocationTotal(true)) / frames;
    for (int32_t label = 0; label <= kMemLabelCount; ++label)
    {
        const uint64_t count = corebenchmarkallocations::g_Counts[size_t(label)].load();
        if (count != 0)
            std::fprintf(stderr, "%s: %.2f allocations per frame with label %s\n", benchmark, double(count) / frames,
                label < kMemLabelCount ? GetLabelName(MemLabelIdentifier(label)) : "(out of range)");
    }
}
