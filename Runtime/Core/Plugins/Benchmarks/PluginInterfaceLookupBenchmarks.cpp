// Interface lookups by key from 8 threads at once, as plug-ins make them from the render thread
// and job workers: the engine's registry (its ordered map under the reader/writer lock) against a
// std::map::find under a std::shared_mutex over the same 64 keys. The ratio (registry time / peer
// time) is printed after the table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
constexpr int kLookupKeyCount = 64;
constexpr uint64_t kLookupHigh = 0xB0B0000000000000ull;
int s_LookupTargets[kLookupKeyCount];

using PeerKey = std::pair<uint64_t, uint64_t>;
std::map<PeerKey, void*> s_PeerMap;
std::shared_mutex s_PeerMutex;

void PrepareLookups()
{
    static const bool prepared = [] {
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        for (int i = 0; i < kLookupKeyCount; ++i)
        {
            // Spread over both halves so the walk compares high and low halves.
            const uint64_t high = kLookupHigh + static_cast<uint64_t>(i % 8);
            const uint64_t low = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull;
            RegisterPluginInterface(high, low, &s_LookupTargets[i]);
            std::unique_lock lock(s_PeerMutex);
            s_PeerMap.emplace(PeerKey {high, low}, &s_LookupTargets[i]);
        }
        return true;
    }();
    (void)prepared;
}

PeerKey LookupKey(int i)
{
    return {kLookupHigh + static_cast<uint64_t>(i % 8), static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull};
}

void BM_PluginInterfaceLookup_Registry(benchmark::State& state)
{
    PrepareLookups();
    int i = static_cast<int>(state.thread_index());
    for (auto _ : state)
    {
        const PeerKey key = LookupKey(i);
        benchmark::DoNotOptimize(GetPluginInterface(key.first, key.second));
        i = (i + 1) % kLookupKeyCount;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PluginInterfaceLookup_SharedMutexMap(benchmark::State& state)
{
    PrepareLookups();
    int i = static_cast<int>(state.thread_index());
    for (auto _ : state)
    {
        const PeerKey key = LookupKey(i);
        void* found = nullptr;
        {
            std::shared_lock lock(s_PeerMutex);
            const auto it = s_PeerMap.find(key);
            if (it != s_PeerMap.end())
                found = it->second;
        }
        benchmark::DoNotOptimize(found);
        i = (i + 1) % kLookupKeyCount;
    }
    state.SetItemsProcessed(state.iterations());
}

class PluginLookupRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        PrintRatio("BM_PluginInterfaceLookup_Registry", TimeByPrefix("BM_PluginInterfaceLookup_Registry"),
            "BM_PluginInterfaceLookup_SharedMutexMap", TimeByPrefix("BM_PluginInterfaceLookup_SharedMutexMap"));
    }
};
} // namespace

BENCHMARK(BM_PluginInterfaceLookup_Registry)->Threads(8)->UseRealTime();
BENCHMARK(BM_PluginInterfaceLookup_SharedMutexMap)->Threads(8)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    PluginLookupRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
