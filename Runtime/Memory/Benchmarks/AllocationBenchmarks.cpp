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
// Small sizes only:
// - ChurnLive: churn with 65,536 live blocks per thread (on one thread already more than the
//   bucket allocator's region), on 1, 4 and 8 threads.
// - ChurnWritten: the same with every block filled when allocated and its bytes checked before
//   it is freed.
// - Turnover: four threads at a time each take over a live set of 16,384 blocks that an ended
//   thread left, churn it for 4,096 steps and end; the next four take over.
// Every block is checked (not null, 16-aligned) as it is allocated; a benchmark whose peer gave a
// bad block reports an error instead of a time. The churns on 4 threads also run in several
// processes of their own after the table (--alloc_processes=N, 10 by default), since a slow state
// would last for a whole process: each process's ratios are printed.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"

namespace
{
constexpr int kBatch = 64;
constexpr int kChurnSlots = 4096;
constexpr int kLiveSlots = 65536;
constexpr int kTurnoverThreads = 4;
constexpr int kTurnoverSlots = 16384;
constexpr int kTurnoverSteps = 4096;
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

// A usable block: not null and aligned as malloc aligns.
bool IsGoodBlock(const void* block)
{
    return block != nullptr && (reinterpret_cast<uintptr_t>(block) & 15) == 0;
}

// Live blocks in random slots: each step frees one and puts a new block of a random size there.
// With Written, every block is filled with its slot's byte when allocated and checked when freed.
template<AllocationRange Range, bool Written>
struct ChurnSet
{
    const AllocatorPeer* m_Peer;
    std::vector<void*> m_Slots;
    std::vector<uint8_t> m_Sizes;
    uint32_t m_Random;
    bool m_Good = true;

    ChurnSet(const AllocatorPeer* peer, int slots, uint32_t seed) : m_Peer(peer), m_Slots(slots), m_Random(seed)
    {
        if (Written)
            m_Sizes.resize(slots);
        for (int i = 0; i < slots; ++i)
            Fill(i, BatchSize<Range>(i));
    }

    void Fill(int slot, size_t size)
    {
        void* block = m_Peer->allocate(size);
        m_Good = m_Good && IsGoodBlock(block);
        m_Slots[slot] = block;
        if (Written && block != nullptr)
        {
            std::memset(block, slot & 0xFF, size);
            m_Sizes[slot] = static_cast<uint8_t>(size);
        }
    }

    void Free(int slot)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(m_Slots[slot]);
        if (Written && bytes != nullptr)
        {
            const size_t size = m_Sizes[slot];
            m_Good = m_Good && bytes[0] == (slot & 0xFF) && bytes[size / 2] == (slot & 0xFF) &&
                bytes[size - 1] == (slot & 0xFF);
        }
        m_Peer->free(m_Slots[slot]);
    }

    void Steps(int steps)
    {
        const uint32_t slots = static_cast<uint32_t>(m_Slots.size());
        for (int i = 0; i < steps; ++i)
        {
            m_Random = m_Random * 1664525u + 1013904223u;
            const int slot = static_cast<int>((m_Random >> 8) % slots);
            Free(slot);
            Fill(slot, RangeSize<Range>(Range == kSmallSizes ? m_Random >> 24 : m_Random >> 16));
        }
    }

    void FreeAll()
    {
        for (size_t i = 0; i < m_Slots.size(); ++i)
            Free(static_cast<int>(i));
    }
};

template<int Which, AllocationRange Range, int Slots, bool Written = false>
void AllocChurn(benchmark::State& state)
{
    const AllocatorPeer* peer = GetPeer(Which);
    if (peer == nullptr)
    {
        state.SkipWithError("library not available");
        return;
    }
    ChurnSet<Range, Written> set(peer, Slots, 0x12345u + static_cast<uint32_t>(state.thread_index()) * 7919u);
    for (auto _ : state)
    {
        set.Steps(kBatch);
        benchmark::DoNotOptimize(set.m_Slots.data());
    }
    set.FreeAll();
    if (!set.m_Good)
        state.SkipWithError("a block was null, misaligned or overwritten");
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Live sets handed from ended threads to new ones: each iteration starts kTurnoverThreads threads,
// each churns one set (freeing blocks that an ended thread allocated) and ends.
template<int Which, AllocationRange Range>
void AllocTurnover(benchmark::State& state)
{
    const AllocatorPeer* peer = GetPeer(Which);
    if (peer == nullptr)
    {
        state.SkipWithError("library not available");
        return;
    }
    using Set = ChurnSet<Range, false>;
    std::vector<std::unique_ptr<Set>> sets;
    std::thread makers[kTurnoverThreads];
    sets.resize(kTurnoverThreads);
    for (int i = 0; i < kTurnoverThreads; ++i)
        makers[i] = std::thread([&sets, peer, i] { sets[i] = std::make_unique<Set>(peer, kTurnoverSlots, 0x777u + i * 31u); });
    for (std::thread& maker : makers)
        maker.join();
    for (auto _ : state)
    {
        std::thread workers[kTurnoverThreads];
        for (int i = 0; i < kTurnoverThreads; ++i)
            workers[i] = std::thread([&sets, i] { sets[i]->Steps(kTurnoverSteps); });
        for (std::thread& worker : workers)
            worker.join();
    }
    bool good = true;
    for (const auto& set : sets)
    {
        good = good && set->m_Good;
        set->FreeAll();
    }
    if (!good)
        state.SkipWithError("a block was null or misaligned");
    state.SetItemsProcessed(state.iterations() * kTurnoverThreads * kTurnoverSteps);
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

// The pattern with its template arguments after the peer's index, in parentheses.
namespace
{
constexpr const char kProcessesFlag[] = "--alloc_processes=";

// The 4-thread churns (small and large live sets) against glibc, each process a fresh one of
// this program: prints every process's ratios and their ranges.
void RunChurnProcesses(int processes)
{
    if (processes <= 0)
        return;
    // Named by its path: inside the shell that popen starts, /proc/self/exe is the shell.
    char program[4096];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
    if (length <= 0 || std::memchr(program, '\'', size_t(length)) != nullptr)
    {
        std::printf("processes: the program's path is not known\n");
        return;
    }
    program[length] = '\0';
    const std::string command = std::string("'") + program +
        "' --alloc_processes=0 --benchmark_min_time=0.1s 2>/dev/null "
        "'--benchmark_filter=^AllocChurn(Live)?/(Engine|glibc)/real_time/threads:4$'";
    const char* const rows[] = {"AllocChurn/Engine/real_time/threads:4", "AllocChurnLive/Engine/real_time/threads:4"};
    std::vector<double> ratios[2];
    for (int i = 0; i < processes; ++i)
    {
        FILE* child = popen(command.c_str(), "r");
        if (child == nullptr)
        {
            std::printf("process %d: could not be started\n", i + 1);
            continue;
        }
        double found[2] = {0.0, 0.0};
        char line[512];
        while (std::fgets(line, sizeof(line), child) != nullptr)
        {
            for (int row = 0; row < 2; ++row)
            {
                const std::string prefix = std::string("ratio ") + rows[row] + " ";
                // The line may start with the console's colour codes.
                const char* at = std::strstr(line, prefix.c_str());
                const char* peer = at != nullptr ? std::strstr(at, "/glibc ") : nullptr;
                if (peer != nullptr)
                    found[row] = std::atof(peer + 7);
            }
        }
        const int status = pclose(child);
        std::printf("process %d:", i + 1);
        for (int row = 0; row < 2; ++row)
        {
            if (status == 0 && found[row] > 0.0)
            {
                std::printf("  %s /glibc %.2f", rows[row], found[row]);
                ratios[row].push_back(found[row]);
            }
            else
                std::printf("  %s no ratio (exit status %d)", rows[row], status);
        }
        std::printf("\n");
    }
    for (int row = 0; row < 2; ++row)
    {
        if (ratios[row].empty())
            continue;
        const auto [lowest, highest] = std::minmax_element(ratios[row].begin(), ratios[row].end());
        std::printf("processes: %s in %zu of %d, ratio /glibc from %.2f to %.2f\n", rows[row], ratios[row].size(),
            processes, *lowest, *highest);
    }
}
} // namespace

#define QUELT_ALLOCATION_PEERS(pattern, arguments, name, ...)                                                         \
    BENCHMARK(pattern<0, QUELT_UNPAREN arguments>)->Name(name "/Engine")->__VA_ARGS__->UseRealTime();                 \
    BENCHMARK(pattern<1, QUELT_UNPAREN arguments>)->Name(name "/glibc")->__VA_ARGS__->UseRealTime();                  \
    BENCHMARK(pattern<2, QUELT_UNPAREN arguments>)->Name(name "/jemalloc")->__VA_ARGS__->UseRealTime();               \
    BENCHMARK(pattern<3, QUELT_UNPAREN arguments>)->Name(name "/mimalloc")->__VA_ARGS__->UseRealTime()
#define QUELT_UNPAREN(...) __VA_ARGS__

QUELT_ALLOCATION_PEERS(AllocBatch, (kSmallSizes), "AllocBatch", Threads(1)->Threads(4));
QUELT_ALLOCATION_PEERS(AllocChurn, (kSmallSizes, kChurnSlots), "AllocChurn", Threads(1)->Threads(4));
QUELT_ALLOCATION_PEERS(AllocChurn, (kSmallSizes, kLiveSlots), "AllocChurnLive", Threads(1)->Threads(4)->Threads(8));
QUELT_ALLOCATION_PEERS(AllocChurn, (kSmallSizes, kLiveSlots, true), "AllocChurnWritten", Threads(1)->Threads(4));
QUELT_ALLOCATION_PEERS(AllocTurnover, (kSmallSizes), "AllocTurnover", Threads(1));
QUELT_ALLOCATION_PEERS(AllocCrossThread, (kSmallSizes), "AllocCrossThread", Threads(2)->Threads(4));
QUELT_ALLOCATION_PEERS(AllocBatch, (kMediumSizes), "MediumBatch", Threads(1)->Threads(4));
QUELT_ALLOCATION_PEERS(AllocChurn, (kMediumSizes, kChurnSlots), "MediumChurn", Threads(1)->Threads(4));
QUELT_ALLOCATION_PEERS(AllocCrossThread, (kMediumSizes), "MediumCrossThread", Threads(2)->Threads(4));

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
    int processes = 10;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], kProcessesFlag, sizeof(kProcessesFlag) - 1) == 0)
            processes = std::atoi(argv[i] + sizeof(kProcessesFlag) - 1);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    benchmark::Initialize(&argc, argv);
    AllocationRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    RunChurnProcesses(processes);
    return 0;
}
