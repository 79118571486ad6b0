// Choosing shader variants against bare peers in the same run. BM_FindBestVariant scores 1,000
// variants for one requested keyword set; BM_PopcountScoreLoop runs the plain popcount-and-compare
// loop over the same keyword sets (the floor: the one thing the engine adds is the unsupported
// check, empty here). BM_VariantCacheLookup looks 64 keyword sets up in a stage set's cache from 8
// threads, every answer already cached (one hash, a read lock, a few probes); its peer
// BM_SharedMutexVariantMapFind finds the same keys in a std::unordered_map under a
// std::shared_mutex read lock, hashed with the same XXH32. Ratios follow the table.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include <xxhash.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Rendering/Shaders/Programs/KeywordSetProgramCache.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"

namespace
{
constexpr int kBenchVariantCount = 1000;
constexpr int kBenchLookupKeys = 64;

// Keyword sets of up to six keywords among the first 200, as a large shader's variants have.
ShaderKeywordBits BenchVariantKeywords(uint32_t seed)
{
    ShaderKeywordBits keywords;
    uint32_t state = seed * 2654435761u + 1u;
    const int count = int(seed % 7);
    for (int i = 0; i < count; ++i)
    {
        state = state * 1664525u + 1013904223u;
        keywords.Enable(int32_t((state >> 8) % 200));
    }
    return keywords;
}

struct BenchVariantLists
{
    dynamic_array<ShaderKeywordBits> variants;
    dynamic_array<ShaderKeywordBits> unsupported;
    ShaderKeywordBits requested = BenchVariantKeywords(123457);

    BenchVariantLists()
    {
        for (int i = 0; i < kBenchVariantCount; ++i)
            variants.push_back(BenchVariantKeywords(uint32_t(i)));
    }
};

const BenchVariantLists& GetBenchVariantLists()
{
    static const BenchVariantLists lists;
    return lists;
}

void BM_FindBestVariant(benchmark::State& state)
{
    const BenchVariantLists& lists = GetBenchVariantLists();
    for (auto _ : state)
        benchmark::DoNotOptimize(FindBestVariant(lists.requested, lists.variants, lists.unsupported));
    state.SetItemsProcessed(int64_t(state.iterations()) * kBenchVariantCount);
}

void BM_PopcountScoreLoop(benchmark::State& state)
{
    const BenchVariantLists& lists = GetBenchVariantLists();
    const ShaderKeywordBits& r = lists.requested;
    for (auto _ : state)
    {
        int best = -1;
        int bestScore = INT_MIN;
        for (size_t i = 0; i < lists.variants.size(); ++i)
        {
            const ShaderKeywordBits& v = lists.variants[i];
            int score = 0;
            for (int w = 0; w < 4; ++w)
                score += __builtin_popcountll(r.words[w] & v.words[w]) - 16 * __builtin_popcountll(v.words[w] & ~r.words[w]);
            if (score > bestScore)
            {
                bestScore = score;
                best = int(i);
            }
        }
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBenchVariantCount);
}

struct BenchKeywordSetHash
{
    size_t operator()(const ShaderKeywordBits& keywords) const { return HashShaderKeywordBits(keywords); }
};

// A stage set of eight variants on the null device with every lookup key answered, and the same
// answers in the peer's map.
struct BenchVariantCache
{
    NullGfxDevice device;
    ShaderProgramSet* set = nullptr;
    std::vector<ShaderKeywordBits> keys;
    std::unordered_map<ShaderKeywordBits, ShaderProgram*, BenchKeywordSetHash> map;
    std::shared_mutex mutex;

    BenchVariantCache()
    {
        SetGfxDevice(&device);
        set = ShaderProgramSet::Create(kMemShader, 8, 0);
        for (int i = 0; i < 8; ++i)
        {
            ShaderKeywordBits keywords;
            keywords.Enable(i);
            static const uint8_t kCode[] = {1, 2, 3, 4};
            set->AddVariant(new ShaderProgram("Bench/Variants", 4, kCode, sizeof(kCode), nullptr, keywords));
        }
        for (int k = 0; k < kBenchLookupKeys; ++k)
        {
            ShaderKeywordBits keywords;
            keywords.Enable(k % 8);
            keywords.Enable(16 + k);
            keys.push_back(keywords);
            int32_t status = 0;
            map.emplace(keywords, set->FindVariant(keywords, nullptr, status));
        }
    }
};

BenchVariantCache& GetBenchVariantCache()
{
    static BenchVariantCache cache;
    return cache;
}

void BM_VariantCacheLookup(benchmark::State& state)
{
    BenchVariantCache& cache = GetBenchVariantCache();
    size_t at = size_t(state.thread_index()) * 7;
    for (auto _ : state)
    {
        int32_t status = 0;
        benchmark::DoNotOptimize(cache.set->FindVariant(cache.keys[at % kBenchLookupKeys], nullptr, status));
        ++at;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_SharedMutexVariantMapFind(benchmark::State& state)
{
    BenchVariantCache& cache = GetBenchVariantCache();
    size_t at = size_t(state.thread_index()) * 7;
    for (auto _ : state)
    {
        std::shared_lock<std::shared_mutex> lock(cache.mutex);
        const auto found = cache.map.find(cache.keys[at % kBenchLookupKeys]);
        benchmark::DoNotOptimize(found != cache.map.end() ? found->second : nullptr);
        ++at;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

const bool g_FindBestVariantRatio = BenchmarkTimesReporter::RegisterRatio("BM_FindBestVariant", "BM_PopcountScoreLoop");
const bool g_VariantCacheRatio = BenchmarkTimesReporter::RegisterRatio("BM_VariantCacheLookup/real_time/threads:8",
    "BM_SharedMutexVariantMapFind/real_time/threads:8");
} // namespace

BENCHMARK(BM_FindBestVariant);
BENCHMARK(BM_PopcountScoreLoop);
BENCHMARK(BM_VariantCacheLookup)->Threads(8)->UseRealTime();
BENCHMARK(BM_SharedMutexVariantMapFind)->Threads(8)->UseRealTime();
