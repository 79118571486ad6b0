// Small (16-128 bytes) and medium (129-1024 bytes) allocations through the memory manager under
// the default label, against glibc malloc, jemalloc and mimalloc doing the same work in the same
// run. The two peer libraries are opened with dlopen and called through their own entry points,
// so that neither replaces malloc for the rest of the program (the engine's heaps take their
// pools from glibc). The ratios (engine time / peer time) are printed after the table.
//
// Patterns, each for both size ranges ("Alloc..." small, "Medium..." medium) and on 1 and 4 threads:
// - Batch: 64 blocks of varied sizes allocated, then freed in order.
// - Churn: 4,096 live blocks per thread; each step frees a random slot and refills it.
// - CrossThread: threads in pairs; one allocates and passes each block through a ring to its
//   partner, which frees it (2 and 4 threads: one and two pairs).
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"

namespace
{
constexpr int kBatch = 64;
constexpr int kChurnSlots = 4096;
constexpr int kRingSize = 1024;
constexpr int kMaxPairs = 4;

enum AllocationRange
{
    kSmallSizes, // 16..128: the bucket allocator's
    kMediumSizes, // 129..1024: the heaps'
};

template<AllocationRange Range>
size_t RangeSize(uint32_t value)
{
    if (Range == kSmallSizes)
        return 16 + value % 113;
    return 129 + value % 896;
}

template<AllocationRange Range>
size_t BatchSize(int index)
{
    return RangeSize<Range>(static_cast<uint32_t>(index) * 37); // varied
}

struct AllocatorPeer
{
    void* (*allocate)(size_t);
    void (*free)(void*);
};

void* EngineAllocate(size_t size)
{
    return AllocateMemory(size, 16, kMemDefault);
}

void EngineFree(void* pointer)
{
    FreeMemory(pointer, kMemDefault);
}

// A library opened once, its allocation entry points looked up by name; null when missing.
const AllocatorPeer* OpenPeer(const char* library, const char* allocateName, const char* freeName)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return nullptr;
    auto* peer = new AllocatorPeer;
    peer->allocate = reinterpret_cast<void* (*)(size_t)>(dlsym(handle, allocateName));
    peer->free = reinterpret_cast<void (*)(void*)>(dlsym(handle, freeName));
    if (peer->allocate == nullptr || peer->free == nullptr)
        return nullptr;
    return peer;
}

const AllocatorPeer* GetPeer(int which)
{
    static const AllocatorPeer engine{EngineAllocate, EngineFree};
    static const AllocatorPeer glibc{malloc, free};
    static const AllocatorPeer* jemalloc = OpenPeer("libjemalloc.so.2", "malloc", "free");
    static const AllocatorPeer* mimalloc = OpenPeer("libmimalloc.so.2", "mi_malloc", "mi_free");
    switch (which)
    {
    case 0: return &engine;
    case 1: return &glibc;
    case 2: return jemalloc;
    default: return mimalloc;
    }
}

template<int Which, AllocationRange Range>
void AllocBatch(benchmark::State& state)
{
    const AllocatorPeer* peer = GetPeer(Which);
    if (peer == nullptr)
    {
        state.SkipWithError("library not available");
        return;
    }
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = peer->allocate(BatchSize<Range>(i));
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kBatch; ++i)
            peer->free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

template<int Which, AllocationRange Range>
void AllocChurn(benchmark::State& state)
{
    const AllocatorPeer* peer = GetPeer(Which);
    if (peer == nullptr)
    {
        state.SkipWithError("library not available");
        return;
    }
    std::vector<void*> slots(kChurnSlots);
    uint32_t random = 0x12345u + static_cast<uint32_t>(state.thread_index()) * 7919u;
    for (int i = 0; i < kChurnSlots; ++i)
        slots[i] = peer->allocate(BatchSize<Range>(i));
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            random = random * 1664525u + 1013904223u;
            void*& slot = slots[(random >> 8) % kChurnSlots];
            peer->free(slot);
            slot = peer->allocate(RangeSize<Range>(Range == kSmallSizes ? random >> 24 : random >> 16));
        }
        benchmark::DoNotOptimize(slots.data());
    }
    for (void* block : slots)
        peer->free(block);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// One producer-consumer pair's ring of blocks.
struct alignas(64) AllocRing
{
    void* m_Blocks[kRingSize];
    alignas(64) std::atomic<uint32_t> m_Head{0};
    alignas(64) std::atomic<uint32_t> m_Tail{0};
};

AllocRing g_AllocRings[kMaxPairs];

template<int Which, AllocationRange Range>
void AllocCrossThread(benchmark::State& state)
{
    const AllocatorPeer* peer = GetPeer(Which);
    if (peer == nullptr)
    {
        state.SkipWithError("library not available");
        return;
    }
    AllocRing& ring = g_AllocRings[state.thread_index() / 2];
    const bool producer = state.thread_index() % 2 == 0;
    // Every thread runs the same number of iterations, so each pair's counts match.
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            if (producer)
            {
                void* block = peer->allocate(BatchSize<Range>(i));
                const uint32_t head = ring.m_Head.load(std::memory_order_relaxed);
                while (head - ring.m_Tail.load(std::memory_order_acquire) >= kRingSize)
                {
                }
                ring.m_Blocks[head % kRingSize] = block;
                ring.m_Head.store(head + 1, std::memory_order_release);
            }
            else
            {
                const uint32_t tail = ring.m_Tail.load(std::memory_order_relaxed);
                while (ring.m_Head.load(std::memory_order_acquire) == tail)
                {
                }
                void* block = ring.m_Blocks[tail % kRingSize];
                ring.m_Tail.store(tail + 1, std::memory_order_release);
                peer->free(block);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
// Prints engine time / peer time for every pattern and thread count after the usual table.
class AllocationRatioReporter : public BenchmarkTimesReporter
{
protected:
    // "Pattern/Peer/real_time/threads:N": each engine run against every peer of the same pattern
    // and thread count.
    void PrintRatios() override
    {
        for (const auto& [name, engineTime] : Times())
        {
            const size_t peerStart = name.find('/') + 1;
            const size_t peerEnd = name.find('/', peerStart);
            if (peerStart == 0 || peerEnd == std::string::npos || name.compare(peerStart, peerEnd - peerStart, "Engine") != 0)
                continue;
            std::printf("ratio %s", name.c_str());
            for (const char* peer : {"glibc", "jemalloc", "mimalloc"})
            {
                const double peerTime = Time(name.substr(0, peerStart) + peer + name.substr(peerEnd));
                if (peerTime > 0.0)
                    std::printf("  /%s %.2f", peer, engineTime / peerTime);
            }
            std::printf("\n");
        }
    }
};
} // namespace

#define QUELT_ALLOCATION_PEERS(pattern, range, name, ...)                                                             \
    BENCHMARK_TEMPLATE(pattern, 0, range)->Name(name "/Engine")->__VA_ARGS__->UseRealTime();                          \
    BENCHMARK_TEMPLATE(pattern, 1, range)->Name(name "/glibc")->__VA_ARGS__->UseRealTime();                           \
    BENCHMARK_TEMPLATE(pattern, 2, range)->Name(name "/jemalloc")->__VA_ARGS__->UseRealTime();                        \
    BENCHMARK_TEMPLATE(pattern, 3, range)->Name(name "/mimalloc")->__VA_ARGS__->UseRealTime()

QUELT_ALLOCATION_PEERS(AllocBatch, kSmallSizes, "AllocBatch", Threads(1)->Threads(4));
QUELT_ALLOCATION_PEERS(AllocChurn, kSmallSizes, "AllocChurn", Threads(1)->Threads(4));
QUELT_ALLOCATION_PEERS(AllocCrossThread, kSmallSizes, "AllocCrossThread", Threads(2)->Threads(4));
QUELT_ALLOCATION_PEERS(AllocBatch, kMediumSizes, "MediumBatch", Threads(1)->Threads(4));
QUELT_ALLOCATION_PEERS(AllocChurn, kMediumSizes, "MediumChurn", Threads(1)->Threads(4));
QUELT_ALLOCATION_PEERS(AllocCrossThread, kMediumSizes, "MediumCrossThread", Threads(2)->Threads(4));

int main(int argc, char** argv)
{
    // jemalloc keeps its thread state in static TLS, which a library opened after start-up only
    // gets when the loader reserved room for it: start once more with the room reserved.
    const char* tunables = getenv("GLIBC_TUNABLES");
    if (tunables == nullptr || strstr(tunables, "optional_static_tls") == nullptr)
    {
        setenv("GLIBC_TUNABLES", "glibc.rtld.optional_static_tls=16384", 1);
        execv("/proc/self/exe", argv);
    }
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    benchmark::Initialize(&argc, argv);
    AllocationRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
