// The lock-free buddy allocator against a free-list allocator behind a std::mutex, from 1 and 8
// threads over the same request sizes: each iteration allocates one block and, once a thread holds
// its share, frees its oldest, so the items per second count allocations and frees. The peer keeps
// one free list per power-of-two size and carves new blocks from the end of its range; it never
// merges, so it does less work per call than a buddy allocator must.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Geometry/BuddyAllocator.h"

namespace
{
// What the Vulkan memory pool sees: buffers of a few hundred bytes to whole 64 KiB blocks.
constexpr uint64_t kBenchBuddySizes[] = {256, 300, 1000, 4096, 512, 16384, 256, 65536, 2000, 768};
constexpr size_t kBenchBuddySizeCount = sizeof(kBenchBuddySizes) / sizeof(kBenchBuddySizes[0]);
// Blocks each thread holds before it frees its oldest.
constexpr size_t kBenchBuddyLive = 32;

BuddyAllocator& BenchBuddy()
{
    // 16 blocks of 1 MiB: room for eight threads' live blocks, so no request fails.
    static BuddyAllocator* buddy = BuddyAllocator::Create(kMemGfxDevice, 256, 0x100000, 16);
    return *buddy;
}

class BenchMutexFreeList
{
public:
    uint64_t Allocate(uint64_t size)
    {
        const uint32_t sizeClass = static_cast<uint32_t>(std::bit_width(std::bit_ceil(size < 256 ? 256 : size))) - 1;
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<uint64_t>& free = m_Free[sizeClass];
        if (free.empty())
        {
            const uint64_t offset = m_End;
            m_End += uint64_t{1} << sizeClass;
            return (offset << 6) | sizeClass;
        }
        const uint64_t handle = free.back();
        free.pop_back();
        return handle;
    }

    void Free(uint64_t handle)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Free[handle & 63].push_back(handle);
    }

private:
    std::mutex m_Mutex;
    std::vector<uint64_t> m_Free[64];
    uint64_t m_End = 0;
};

BenchMutexFreeList& BenchFreeList()
{
    static BenchMutexFreeList* list = new BenchMutexFreeList();
    return *list;
}

template<typename Allocator, typename Handle>
void RunBenchAllocateFree(benchmark::State& state, Allocator& allocator)
{
    std::vector<Handle> live(kBenchBuddyLive, 0);
    size_t next = size_t(state.thread_index()) * 3;
    size_t oldest = 0;
    size_t held = 0;
    for (auto _ : state)
    {
        if (held == kBenchBuddyLive)
        {
            allocator.Free(live[oldest]);
            --held;
        }
        live[oldest] = static_cast<Handle>(allocator.Allocate(kBenchBuddySizes[next % kBenchBuddySizeCount]));
        benchmark::DoNotOptimize(live[oldest]);
        oldest = (oldest + 1) % kBenchBuddyLive;
        ++held;
        ++next;
    }
    for (size_t i = 0; i < held; ++i)
        allocator.Free(live[(oldest + kBenchBuddyLive - 1 - i) % kBenchBuddyLive]);
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}

void BM_BuddyAllocateFree(benchmark::State& state)
{
    RunBenchAllocateFree<BuddyAllocator, uint32_t>(state, BenchBuddy());
}

void BM_MutexFreeListAllocateFree(benchmark::State& state)
{
    RunBenchAllocateFree<BenchMutexFreeList, uint64_t>(state, BenchFreeList());
}

const bool s_BuddyRatioOneThread = BenchmarkTimesReporter::RegisterRatio(
    "BM_BuddyAllocateFree/real_time/threads:1", "BM_MutexFreeListAllocateFree/real_time/threads:1");
const bool s_BuddyRatioEightThreads = BenchmarkTimesReporter::RegisterRatio(
    "BM_BuddyAllocateFree/real_time/threads:8", "BM_MutexFreeListAllocateFree/real_time/threads:8");
} // namespace

BENCHMARK(BM_BuddyAllocateFree)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_MutexFreeListAllocateFree)->Threads(1)->Threads(8)->UseRealTime();
