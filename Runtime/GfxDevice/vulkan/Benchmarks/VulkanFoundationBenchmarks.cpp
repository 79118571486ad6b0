// The back end's hot paths against their standard peers in the same run: the packed reader-writer
// lock against pthread_rwlock (uncontended, and 8 readers at once); a state-cache hit against
// std::unordered_map and against XXH32 alone over the same descriptor bytes; SMOL-V decoding
// against a memcpy of the decoded bytes. The ratios (engine time over peer time) follow the table.
//
// This file holds the folder's main: other benchmark files here add their ratios to PrintRatios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <pthread.h>
#include <xxhash.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkShutdown.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Threads/PackedReaderWriterLock.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/DeviceStateCache.h"
#include "Runtime/GfxDevice/vulkan/Programs/SmolV.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"

namespace
{
// ---- The lock ----

PackedReaderWriterLock g_BenchPackedLock;
// Static initialization with default attributes, so no init call is needed before the first thread
// arrives.
pthread_rwlock_t g_BenchPthreadLock = PTHREAD_RWLOCK_INITIALIZER;

// Registered twice, for one thread and for eight. The lock is global, so the eight readers all
// update the same lock. The section between the calls is empty, which leaves the cost of the lock
// itself.
void BM_PackedLockRead(benchmark::State& state)
{
    for (auto _ : state)
    {
        g_BenchPackedLock.LockRead();
        g_BenchPackedLock.UnlockRead();
    }
}

void BM_PthreadRwlockRead(benchmark::State& state)
{
    for (auto _ : state)
    {
        pthread_rwlock_rdlock(&g_BenchPthreadLock);
        pthread_rwlock_unlock(&g_BenchPthreadLock);
    }
}

// Registered for one thread only, so this is the cost of an uncontended write lock.
void BM_PackedLockWrite(benchmark::State& state)
{
    for (auto _ : state)
    {
        g_BenchPackedLock.LockWrite();
        g_BenchPackedLock.UnlockWrite();
    }
}

void BM_PthreadRwlockWrite(benchmark::State& state)
{
    for (auto _ : state)
    {
        pthread_rwlock_wrlock(&g_BenchPthreadLock);
        pthread_rwlock_unlock(&g_BenchPthreadLock);
    }
}

// ---- The state cache ----

// As many distinct blend states as a scene's materials use at once.
constexpr int kBenchBlendStates = 24;

// Gives a different state for each n, since the two blend factors alone identify it (n =
// destination * 11 + source). For n = 23 they are 1 and 2, with write mask 7. The mask repeats
// after 16 and could not tell all 24 apart.
GfxBlendState BenchBlendState(int n)
{
    GfxBlendState blend;
    blend.renderTarget[0].sourceBlend = uint8_t(n % 11);
    blend.renderTarget[0].destinationBlend = uint8_t(n / 11);
    blend.renderTarget[1].writeMask = uint8_t(n & 15);
    return blend;
}

BlendStateCache& BenchBlendCache()
{
    // Filled with every state on first use and never deleted, so no destructor runs for it at
    // exit.
    static BlendStateCache* cache = [] {
        BlendStateCache* made = new BlendStateCache();
        for (int i = 0; i < kBenchBlendStates; ++i)
            made->FindOrCreate(BenchBlendState(i));
        return made;
    }();
    return *cache;
}

struct BenchBlendKey
{
    unsigned char bytes[sizeof(GfxBlendState)];
    // Compares all bytes, padding included, so states meant to be equal have to be built the same
    // way, as BenchBlendState does.
    bool operator==(const BenchBlendKey& other) const { return std::memcmp(bytes, other.bytes, sizeof(bytes)) == 0; }
};

struct BenchBlendKeyHash
{
    // The same function, seed and length as BM_XXH32OfDescriptor, so the hash costs the same in
    // both.
    size_t operator()(const BenchBlendKey& key) const { return XXH32(key.bytes, sizeof(key.bytes), 0x8f37154b); }
};

using BenchBlendMap = std::unordered_map<BenchBlendKey, int*, BenchBlendKeyHash>;

BenchBlendKey BenchKeyOf(const GfxBlendState& blend)
{
    BenchBlendKey key;
    std::memcpy(key.bytes, &blend, sizeof(key.bytes));
    return key;
}

// Built once and shared, so the timed loops read ready descriptors instead of making them.
const std::vector<GfxBlendState>& BenchBlendStates()
{
    static const std::vector<GfxBlendState> states = [] {
        std::vector<GfxBlendState> made;
        for (int i = 0; i < kBenchBlendStates; ++i)
            made.push_back(BenchBlendState(i));
        return made;
    }();
    return states;
}

void BM_StateCacheHit(benchmark::State& state)
{
    // Fetched before the loop, so that filling the cache is not timed and every lookup is a hit.
    BlendStateCache& cache = BenchBlendCache();
    const std::vector<GfxBlendState>& states = BenchBlendStates();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(cache.FindOrCreate(states[i]));
        // Goes round all 24 states, 23 back to 0, with a compare instead of a division that would
        // add to the time measured.
        i = i + 1 == states.size() ? 0 : i + 1;
    }
}

void BM_UnorderedMapHit(benchmark::State& state)
{
    static BenchBlendMap* map = [] {
        BenchBlendMap* made = new BenchBlendMap();
        // Placeholders for the cached objects: the map stores their addresses and nothing reads
        // the ints.
        static int objects[kBenchBlendStates];
        for (int i = 0; i < kBenchBlendStates; ++i)
            made->emplace(BenchKeyOf(BenchBlendState(i)), &objects[i]);
        return made;
    }();
    const std::vector<GfxBlendState>& states = BenchBlendStates();
    size_t i = 0;
    for (auto _ : state)
    {
        // The cache builds its key from the descriptor too.
        benchmark::DoNotOptimize(map->find(BenchKeyOf(states[i]))->second);
        i = i + 1 == states.size() ? 0 : i + 1;
    }
}

// The floor for a lookup: the hash of the descriptor with no probe and no comparison.
void BM_XXH32OfDescriptor(benchmark::State& state)
{
    const std::vector<GfxBlendState>& states = BenchBlendStates();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(XXH32(&states[i], sizeof(GfxBlendState), 0x8f37154b));
        i = i + 1 == states.size() ? 0 : i + 1;
    }
}

// ---- SMOL-V ----

// A module of about 256 KiB shaped like shader code: loads, access chains, arithmetic, shuffles
// and stores, each result id one above the last.
std::vector<uint32_t> BenchSpirvModule()
{
    // The five-word SPIR-V header: magic number, version 1.0, generator, id bound and schema. The
    // bound stays 0 until the last id is known.
    std::vector<uint32_t> words = {0x07230203, 0x00010000, 0, 0, 0};
    uint32_t id = 100;
    while (words.size() < 64 * 1024)
    {
        // An instruction's first word holds its length in words above its opcode, so 4 << 16 | 61
        // is a load of four words. The length must match the words listed, or a reader loses its
        // place in the stream.
        words.insert(words.end(), {(4u << 16) | 61, 7, id, 40});                        // Load
        words.insert(words.end(), {(5u << 16) | 65, 8, id + 1, 41, 12});                // AccessChain
        // id - 3 is the sum from the pass before (id + 2, five ids earlier), which gives the
        // operands short backward distances.
        words.insert(words.end(), {(5u << 16) | 129, 7, id + 2, id, id - 3});           // FAdd
        words.insert(words.end(), {(9u << 16) | 79, 9, id + 3, id + 2, id, 0, 1, 2, 3}); // VectorShuffle
        words.insert(words.end(), {(5u << 16) | 133, 7, id + 4, id + 3, id + 1});       // FMul
        words.insert(words.end(), {(3u << 16) | 62, id + 1, id + 4});                   // Store
        // Five of the six instructions define a result; the store has none. A pass adds 31 words,
        // so 2114 passes bring the module to 65539 words, 262156 bytes.
        id += 5;
    }
    // The bound has to exceed every id in use. The last pass ends at 10669, so this is 10670.
    words[3] = id;
    return words;
}

struct BenchSmolData
{
    std::vector<uint32_t> spirv;
    std::vector<uint8_t> stream;
};

// Encodes the module once, on first use, and keeps both forms: the stream feeds the decoder and
// the plain words feed the memcpy peer.
const BenchSmolData& BenchSmol()
{
    static const BenchSmolData data = [] {
        BenchSmolData made;
        made.spirv = BenchSpirvModule();
        // The encoder takes its size in bytes, hence the 4 per word.
        smolv::Encode(made.spirv.data(), made.spirv.size() * 4, made.stream);
        return made;
    }();
    return data;
}

void BM_SmolVDecode(benchmark::State& state)
{
    const BenchSmolData& data = BenchSmol();
    // As many words as the original module and allocated before the loop, so the decoder has room
    // for the whole result and no allocation is timed.
    std::vector<uint32_t> output(data.spirv.size());
    for (auto _ : state)
    {
        const bool decoded = smolv::Decode(data.stream.data(), data.stream.size(), output.data(), output.size() * 4);
        benchmark::DoNotOptimize(decoded);
        benchmark::ClobberMemory();
    }
    // Counts decoded bytes, not the smaller stream, so the rate compares directly with the memcpy
    // of the same output.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(output.size() * 4));
}

void BM_MemcpyDecodedBytes(benchmark::State& state)
{
    const BenchSmolData& data = BenchSmol();
    std::vector<uint32_t> output(data.spirv.size());
    for (auto _ : state)
    {
        std::memcpy(output.data(), data.spirv.data(), output.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(output.size() * 4));
}

// Looks up measured times by benchmark name and prints pairs of them. It is the reporter main
// passes to the library, so the pairs can come from any benchmark linked into the program.
class VulkanFoundationRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        // Engine first, peer second: a ratio below 1 means the engine's version took less time.
        // Each name is given twice, as the label and as the key for Time, and the two must agree.
        PrintRatio("BM_PackedLockRead", Time("BM_PackedLockRead"), "BM_PthreadRwlockRead", Time("BM_PthreadRwlockRead"));
        PrintRatio("BM_PackedLockWrite", Time("BM_PackedLockWrite"), "BM_PthreadRwlockWrite", Time("BM_PthreadRwlockWrite"));
        // What the library appends to the name of a benchmark registered with UseRealTime and
        // Threads(8). Without it the lookup would ask for the single-thread run.
        const std::string eight = "/real_time/threads:8";
        PrintRatio("BM_PackedLockRead" + eight, Time("BM_PackedLockRead" + eight), "BM_PthreadRwlockRead" + eight,
            Time("BM_PthreadRwlockRead" + eight));
        PrintRatio("BM_StateCacheHit", Time("BM_StateCacheHit"), "BM_UnorderedMapHit", Time("BM_UnorderedMapHit"));
        // Against the hash alone, the part above 1 is what the probe and the comparison add.
        PrintRatio("BM_StateCacheHit", Time("BM_StateCacheHit"), "BM_XXH32OfDescriptor", Time("BM_XXH32OfDescriptor"));
        PrintRatio("BM_SmolVDecode", Time("BM_SmolVDecode"), "BM_MemcpyDecodedBytes", Time("BM_MemcpyDecodedBytes"));
        // VulkanMemoryBenchmarks.cpp
        PrintRatio("BM_ScratchAllocate", Time("BM_ScratchAllocate"), "BM_CounterFetchAdd", Time("BM_CounterFetchAdd"));
        PrintRatio("BM_ScratchAllocate" + eight, Time("BM_ScratchAllocate" + eight), "BM_CounterFetchAdd" + eight,
            Time("BM_CounterFetchAdd" + eight));
        PrintRatio("BM_ExecutorTasks/real_time", Time("BM_ExecutorTasks/real_time"), "BM_BareRingRecords/real_time",
            Time("BM_BareRingRecords/real_time"));
        PrintRatio("BM_ExecutorWaitUntilIdle/real_time", Time("BM_ExecutorWaitUntilIdle/real_time"), "BM_BareRingSync/real_time",
            Time("BM_BareRingSync/real_time"));
        PrintRatio("BM_DynamicBufferWrite", Time("BM_DynamicBufferWrite"), "BM_MemcpyIntoMappedMemory", Time("BM_MemcpyIntoMappedMemory"));
        PrintRatio("BM_PooledAllocation", Time("BM_PooledAllocation"), "BM_VkAllocateMemoryPerRequest", Time("BM_VkAllocateMemoryPerRequest"));
        // VulkanImageBenchmarks.cpp
        PrintRatio("BM_ImageManagerTextureUpload", Time("BM_ImageManagerTextureUpload"), "BM_MappedStagingCopyBufferToImage",
            Time("BM_MappedStagingCopyBufferToImage"));
        // VulkanSamplerBenchmarks.cpp
        PrintRatio("BM_SamplerCacheHit", Time("BM_SamplerCacheHit"), "BM_VkCreateSampler", Time("BM_VkCreateSampler"));
        // VulkanDescriptorBenchmarks.cpp
        PrintRatio("BM_DescriptorSetCacheHit", Time("BM_DescriptorSetCacheHit"), "BM_VkUpdateDescriptorSetsSameWrites",
            Time("BM_VkUpdateDescriptorSetsSameWrites"));
        PrintRatio("BM_DescriptorSetCacheHit", Time("BM_DescriptorSetCacheHit"), "BM_UnorderedMapDescriptorKeyHit",
            Time("BM_UnorderedMapDescriptorKeyHit"));
        // Both sides are engine code here: the ratio shows how little a flush costs when no set
        // has changed. The next one sets a changed flush against the bare bind it ends in.
        PrintRatio("BM_FlushClean", Time("BM_FlushClean"), "BM_FlushDirty", Time("BM_FlushDirty"));
        PrintRatio("BM_FlushDirty", Time("BM_FlushDirty"), "BM_DirectBindDescriptorSets", Time("BM_DirectBindDescriptorSets"));
        // VulkanPipelineBenchmarks.cpp
        PrintRatio("BM_PipelineTableHit", Time("BM_PipelineTableHit"), "BM_VkCreateGraphicsPipelinesSameKey",
            Time("BM_VkCreateGraphicsPipelinesSameKey"));
        // The hit is so much cheaper that its ratio rounds to 0.00: the creation it saves, in hits.
        PrintRatio("BM_VkCreateGraphicsPipelinesSameKey", Time("BM_VkCreateGraphicsPipelinesSameKey"), "BM_PipelineTableHit",
            Time("BM_PipelineTableHit"));
        PrintRatio("BM_PipelineTableHit", Time("BM_PipelineTableHit"), "BM_XXH32OfPipelineKey", Time("BM_XXH32OfPipelineKey"));
        PrintRatio("BM_PipelineTableHit", Time("BM_PipelineTableHit"), "BM_UnorderedMapPipelineKeyHit",
            Time("BM_UnorderedMapPipelineKeyHit"));
        PrintRatio("BM_PipelineTableHit" + eight, Time("BM_PipelineTableHit" + eight), "BM_XXH32OfPipelineKey" + eight,
            Time("BM_XXH32OfPipelineKey" + eight));
        PrintRatio("BM_PipelineTableHit" + eight, Time("BM_PipelineTableHit" + eight), "BM_UnorderedMapPipelineKeyHit" + eight,
            Time("BM_UnorderedMapPipelineKeyHit" + eight));
        // Two engine paths share one memcpy peer, so these two ratios can also be compared with
        // each other.
        PrintRatio("BM_ApplyValueStream", Time("BM_ApplyValueStream"), "BM_MemcpyValueBytes", Time("BM_MemcpyValueBytes"));
        PrintRatio("BM_BindProgramValueStream", Time("BM_BindProgramValueStream"), "BM_MemcpyValueBytes", Time("BM_MemcpyValueBytes"));
        std::printf("Pipeline-cache file: not measured. lavapipe keeps no driver data in its pipeline cache (what it "
                    "returns is the 32-byte header alone), so a loaded file cannot make a creation faster on it.\n");
    }
};
} // namespace

BENCHMARK(BM_PackedLockRead);
BENCHMARK(BM_PthreadRwlockRead);
// The same functions again under eight threads. The reported name gains a suffix, so these results
// stay apart from the single-thread ones.
BENCHMARK(BM_PackedLockRead)->Threads(8)->UseRealTime();
BENCHMARK(BM_PthreadRwlockRead)->Threads(8)->UseRealTime();
BENCHMARK(BM_PackedLockWrite);
BENCHMARK(BM_PthreadRwlockWrite);
BENCHMARK(BM_StateCacheHit);
BENCHMARK(BM_UnorderedMapHit);
BENCHMARK(BM_XXH32OfDescriptor);
BENCHMARK(BM_SmolVDecode);
BENCHMARK(BM_MemcpyDecodedBytes);

int main(int argc, char** argv)
{
    // Comes before benchmark::Initialize, which removes the flags it recognizes from argv and
    // lowers argc.
    StoreCommandLine(argc, argv);
    // Comes before any benchmark body runs, since those create engine objects and containers.
    MemoryManager::InitializeMainThreadAllocators();
    benchmark::Initialize(&argc, argv);
    VulkanFoundationRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Destroys the benchmarks' device objects and then the Vulkan context, if one was made. It has
    // to follow the last benchmark and run before main returns, while the driver's own statics
    // still exist.
    RunBenchmarkShutdownSteps();
    benchmark::Shutdown();
    return 0;
}
