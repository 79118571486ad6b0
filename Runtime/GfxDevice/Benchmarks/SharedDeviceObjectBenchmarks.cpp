// Lookups of the device objects that render jobs share, each against its standard peer in the same
// run: a vertex-declaration cache hit on the committed map against std::map::find and against a
// std::map behind a std::mutex, from 1 and 8 threads; a texture-id map lookup under its spin word
// against std::unordered_map::find. The ratios (engine time over peer time) follow the table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
// About as many layouts as a scene's meshes, particles and UI use at once.
constexpr int kBenchLayoutCount = 48;
// The texture ids of a mid-sized scene, looked up in a scattered order.
constexpr uint32_t kBenchTextureCount = 2048;

// Supplies made-up handles, so the cache can be timed without a graphics device. The handles are
// only compared or passed on here and must never be dereferenced.
class BenchDeclarationCache : public VertexDeclarationCache
{
protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override
    {
        // Adding 1 keeps the handle from being null at offset 0, and the factor 16 gives it an
        // aligned address. The bench layouts all have the same channel 0, so they share one handle
        // value.
        return reinterpret_cast<VertexDeclaration*>(uintptr_t(layout.channels[0].offset + 1) * 16);
    }
    void DestroyVertexDeclaration(VertexDeclaration*) override {}
};

// Built once on first use and only read afterwards, so the benchmark threads can share it without
// a lock.
const std::vector<VertexChannelLayout>& BenchLayouts()
{
    static const std::vector<VertexChannelLayout> layouts = [] {
        std::vector<VertexChannelLayout> result(kBenchLayoutCount);
        for (int i = 0; i < kBenchLayoutCount; ++i)
        {
            // Layouts share their first channels, as real ones do, so comparisons read past them.
            result[i].channels[0] = {0, 0, 0, 3};
            result[i].channels[1] = {0, 12, 0, uint8_t(i % 2 == 0 ? 3 : 0)};
            result[i].channels[2] = {0, 24, 2, 4};
            result[i].channels[3] = {0, 28, 0, uint8_t(2 + i % 3)};
            // This channel makes the keys distinct, since channels 0 to 3 repeat every 6 layouts.
            // Layouts 0 and 6 agree in those four, but start with 0, 0 and 1, 6 here.
            result[i].channels[7] = {uint8_t(i / 6), uint8_t(i), 0, 4};
        }
        return result;
    }();
    return layouts;
}

// Asks for each layout once so that the timed lookups find it. The cache is made with new and kept
// for the life of the process, so no static destructor runs for it after main.
BenchDeclarationCache& BenchCache()
{
    static BenchDeclarationCache* cache = [] {
        BenchDeclarationCache* made = new BenchDeclarationCache();
        for (const VertexChannelLayout& layout : BenchLayouts())
            made->GetVertexDeclaration(layout);
        // Commits the new entries before any timed lookup, so the loop measures hits on the
        // committed map and not the path for pending ones.
        made->CommitPending();
        return made;
    }();
    return *cache;
}

using BenchLayoutMap = std::map<VertexChannelLayout, VertexDeclaration*, VertexChannelLayoutLess>;

// Holds the same keys and handles as the cache, so both sides answer the same questions.
BenchLayoutMap& BenchStdMap()
{
    static BenchLayoutMap map = [] {
        BenchLayoutMap made;
        for (const VertexChannelLayout& layout : BenchLayouts())
            made.emplace(layout, reinterpret_cast<VertexDeclaration*>(uintptr_t(layout.channels[0].offset + 1) * 16));
        return made;
    }();
    return map;
}

std::mutex g_BenchMapMutex;

void BM_DeclarationCacheHit(benchmark::State& state)
{
    VertexDeclarationCache& cache = BenchCache();
    const std::vector<VertexChannelLayout>& layouts = BenchLayouts();
    // Each thread starts 7 layouts after the one before it and steps by 5. As 5 and 48 share no
    // factor, a thread visits all 48 layouts before it repeats one: thread 1 reads 7, 12, 17 and
    // so on.
    size_t next = size_t(state.thread_index()) * 7;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(cache.GetVertexDeclaration(layouts[next % kBenchLayoutCount]));
        next += 5;
    }
}

void BM_StdMapFind(benchmark::State& state)
{
    const BenchLayoutMap& map = BenchStdMap();
    const std::vector<VertexChannelLayout>& layouts = BenchLayouts();
    size_t next = size_t(state.thread_index()) * 7;
    for (auto _ : state)
    {
        // The result is used without a test against end() because each key looked up was inserted.
        // Nothing writes the map during the run, so concurrent finds need no lock.
        benchmark::DoNotOptimize(map.find(layouts[next % kBenchLayoutCount])->second);
        next += 5;
    }
}

void BM_MutexGuardedMapFind(benchmark::State& state)
{
    const BenchLayoutMap& map = BenchStdMap();
    const std::vector<VertexChannelLayout>& layouts = BenchLayouts();
    size_t next = size_t(state.thread_index()) * 7;
    for (auto _ : state)
    {
        // Taken inside the loop, so each lookup pays for its own lock and unlock, and with 8
        // threads for the contention too.
        std::lock_guard<std::mutex> lock(g_BenchMapMutex);
        benchmark::DoNotOptimize(map.find(layouts[next % kBenchLayoutCount])->second);
        next += 5;
    }
}

// Fills the standard table and the engine's TextureIdMap with the same 2,048 pairs, whichever
// benchmark asks first. CreateTextureIdMap must run before the first Insert.
std::unordered_map<uint32_t, void*>& BenchTextureTable()
{
    static std::unordered_map<uint32_t, void*> table = [] {
        std::unordered_map<uint32_t, void*> made;
        CreateTextureIdMap();
        for (uint32_t id = 1; id <= kBenchTextureCount; ++id)
        {
            void* object = reinterpret_cast<void*>(uintptr_t(id) * 16);
            made.emplace(id, object);
            TextureIdMap::Insert(id, object);
        }
        return made;
    }();
    return table;
}

void BM_TextureIdMapFind(benchmark::State& state)
{
    // Called only for its side effect of filling TextureIdMap.
    BenchTextureTable();
    uint32_t next = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(TextureIdMap::Find(next));
        // The remainder plus 1 stays within 1 to 2,048, so each id looked up exists. From 1 the
        // sequence goes to 1,111 and then 737. The largest product is far below the 32-bit limit.
        next = (next * 1103u + 7u) % kBenchTextureCount + 1;
    }
}

void BM_UnorderedMapFind(benchmark::State& state)
{
    const std::unordered_map<uint32_t, void*>& table = BenchTextureTable();
    uint32_t next = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(table.find(next)->second);
        next = (next * 1103u + 7u) % kBenchTextureCount + 1;
    }
}

class SharedDeviceObjectRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        for (const char* threads : {"1", "8"})
        {
            // The library appends this suffix for UseRealTime and Threads, so it must agree with
            // the registrations below. The two texture benchmarks use neither and are found by
            // their plain names.
            const std::string suffix = std::string("/real_time/threads:") + threads;
            const std::string engine = "BM_DeclarationCacheHit" + suffix;
            for (const char* peer : {"BM_StdMapFind", "BM_MutexGuardedMapFind"})
                PrintRatio(engine, Time(engine), peer + suffix, Time(peer + suffix));
        }
        PrintRatio("BM_TextureIdMapFind", Time("BM_TextureIdMapFind"), "BM_UnorderedMapFind", Time("BM_UnorderedMapFind"));
    }
};
} // namespace

// Wall-clock time is used because a thread blocked on the mutex uses no CPU time, which would hide
// the cost of waiting.
BENCHMARK(BM_DeclarationCacheHit)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_StdMapFind)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_MutexGuardedMapFind)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_TextureIdMapFind);
BENCHMARK(BM_UnorderedMapFind);

int main(int argc, char** argv)
{
    // Runs before benchmark::Initialize, which removes the flags it recognizes from argc and argv,
    // so the full command line is stored.
    StoreCommandLine(argc, argv);
    // The allocators come first, ahead of the registered initializers and the tables that the
    // benchmarks build on first use.
    MemoryManager::InitializeMainThreadAllocators();
    // The batching rows read the capabilities and other start-up objects, as the player's draws do.
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    SharedDeviceObjectRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    return 0;
}
