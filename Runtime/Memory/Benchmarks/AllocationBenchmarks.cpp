// Small allocations (16-128 bytes) through the memory manager under the default label, against
// glibc malloc/free doing the same work in the same run, on one thread and on four.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"

namespace
{
constexpr int kBatch = 64;

size_t BatchSize(int index)
{
    return 16 + static_cast<size_t>((index * 37) % 113);  // 16..128, varied
}

void EngineSmallAllocations(benchmark::State& state)
{
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = AllocateMemory(BatchSize(i), 16, kMemDefault);
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kBatch; ++i)
            FreeMemory(blocks[i], kMemDefault);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void MallocSmallAllocations(benchmark::State& state)
{
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = malloc(BatchSize(i));
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kBatch; ++i)
            free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
}

BENCHMARK(EngineSmallAllocations)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(MallocSmallAllocations)->Threads(1)->Threads(4)->UseRealTime();

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
