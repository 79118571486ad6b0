#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineTable.h"

#include <xxhash.h>

#include <cstring>
#include <new>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Interface/GfxCreationCounters.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassCache.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineCreateInfo.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"

namespace
{
constexpr uint32_t kPipelineHashSeed = 0x8f37154b;
constexpr size_t kPipelineTableAlignment = 16;

std::atomic<VkDevice> g_PipelineDevice {VK_NULL_HANDLE};
std::atomic<VkPipelineCache> g_PipelineCache {VK_NULL_HANDLE};
std::atomic<VKReleaseQueue*> g_PipelineReleaseQueue {nullptr};
std::atomic<uint64_t> g_PipelineDestructions {0};
} // namespace

// A bucket is published by its filled word: a reader that sees it set sees the whole key, and
// reads the pipeline (stored after the key) atomically. Free buckets hold the all-0xFE key.
struct VKPipelineBucket
{
    VKPipelineKey key;
    std::atomic<VkPipeline> pipeline;
    std::atomic<uint32_t> filled;
};

struct VKPipelineTable
{
    size_t bucketCount;
    std::atomic<size_t> elementCount;
    VKPipelineBucket* buckets;
    // Link of the holder's list of tables replaced while no release queue was set.
    VKPipelineTable* nextRetired;
    // Keeps the hint below off the line every lookup reads: it changes when a program's draws
    // move to another key, and each change would take that line from every other reader.
    uint8_t hintSeparation[64];
    // The bucket of the latest hit, always one of this table's indices: a program is mostly drawn
    // with the key it was drawn with last, and comparing that bucket's key costs a fraction of
    // the hash over the whole key. Only a hint: a stale index is one comparison that fails.
    std::atomic<uint32_t> lastHit;
};

namespace
{
VKPipelineTable* NewPipelineTable(size_t bucketCount)
{
    void* tableBlock = AllocateMemory(sizeof(VKPipelineTable), kPipelineTableAlignment, kMemGfxDevice, kAllocateOptionNone, __FILE__, __LINE__);
    VKPipelineTable* table = new (tableBlock) VKPipelineTable();
    table->bucketCount = bucketCount;
    table->elementCount.store(0, std::memory_order_relaxed);
    table->nextRetired = nullptr;
    table->lastHit.store(0, std::memory_order_relaxed);
    void* bucketBlock = AllocateMemory(sizeof(VKPipelineBucket) * bucketCount, kPipelineTableAlignment, kMemGfxDevice,
        kAllocateOptionNone, __FILE__, __LINE__);
    table->buckets = static_cast<VKPipelineBucket*>(bucketBlock);
    for (size_t i = 0; i < bucketCount; ++i)
    {
        VKPipelineBucket* bucket = new (&table->buckets[i]) VKPipelineBucket();
        std::memset(&bucket->key, 0xFE, sizeof(bucket->key));
        bucket->pipeline.store(VK_NULL_HANDLE, std::memory_order_relaxed);
        bucket->filled.store(0, std::memory_order_relaxed);
    }
    return table;
}

void FreePipelineTable(VKPipelineTable* table)
{
    if (table == nullptr)
        return;
    for (size_t i = 0; i < table->bucketCount; ++i)
        table->buckets[i].~VKPipelineBucket();
    FreeMemory(table->buckets, kMemGfxDevice);
    table->~VKPipelineTable();
    FreeMemory(table, kMemGfxDevice);
}

uint32_t HashPipelineKey(const VKPipelineKey& key)
{
    return XXH32(&key, sizeof(key), kPipelineHashSeed);
}

// The bucket holding the key (found), or the free bucket that ends its probe sequence; null when
// the table is full of other keys (the growth rule keeps it from happening). A free bucket may be
// filled by the writer right after the probe passed it, so only `found` tells a hit.
VKPipelineBucket* ProbePipelineTable(const VKPipelineTable& table, const VKPipelineKey& key, uint32_t hash, bool& found)
{
    found = false;
    const size_t mask = table.bucketCount - 1;
    size_t index = hash & mask;
    for (size_t probes = 1; probes <= table.bucketCount; ++probes)
    {
        VKPipelineBucket& bucket = table.buckets[index];
        if (bucket.filled.load(std::memory_order_acquire) == 0)
            return &bucket;
        if (std::memcmp(&bucket.key, &key, sizeof(key)) == 0)
        {
            found = true;
            return &bucket;
        }
        index = (index + probes) & mask;
    }
    return nullptr;
}

// Writes the key into a free bucket and publishes it with no pipeline yet.
VKPipelineBucket* FillBucket(VKPipelineTable& table, VKPipelineBucket& bucket, const VKPipelineKey& key)
{
    std::memcpy(&bucket.key, &key, sizeof(key));
    bucket.pipeline.store(VK_NULL_HANDLE, std::memory_order_relaxed);
    bucket.filled.store(1, std::memory_order_release);
    table.elementCount.fetch_add(1, std::memory_order_relaxed);
    return &bucket;
}

// One more element fits while the table stays at most half full.
bool FitsOneMore(const VKPipelineTable& table)
{
    return (table.elementCount.load(std::memory_order_relaxed) + 1) * 2 <= table.bucketCount;
}

// A table retired by growth: freed by the release queue's next collection, after every reader
// that loaded the old pointer has finished its probe.
class RetiredPipelineTable final : public VKReleasable
{
public:
    RetiredPipelineTable(VKReleaseQueue* queue, VKPipelineTable* table) : VKReleasable(queue), m_Table(table) {}
    ~RetiredPipelineTable() override { FreePipelineTable(m_Table); }

private:
    VKPipelineTable* m_Table;
};
} // namespace

VKPipelineTableHolder::VKPipelineTableHolder() : m_Table(NewPipelineTable(kPipelineTableMinBuckets))
{
}

VKPipelineTableHolder::~VKPipelineTableHolder()
{
    FreePipelineTable(m_Table.load(std::memory_order_relaxed));
    while (m_Retired != nullptr)
    {
        VKPipelineTable* next = m_Retired->nextRetired;
        FreePipelineTable(m_Retired);
        m_Retired = next;
    }
}

void VKPipelineTableHolder::DestroyPipelines(VkDevice device)
{
    MutexAutoLock lock(m_Mutex);
    // Counted before any pipeline goes: a recorder that still holds one of them looks it up again.
    g_PipelineDestructions.fetch_add(1, std::memory_order_relaxed);
    VKPipelineTable* table = m_Table.load(std::memory_order_relaxed);
    for (size_t i = 0; i < table->bucketCount; ++i)
    {
        VKPipelineBucket& bucket = table->buckets[i];
        const VkPipeline pipeline = bucket.pipeline.load(std::memory_order_relaxed);
        if (bucket.filled.load(std::memory_order_relaxed) != 0 && pipeline != VK_NULL_HANDLE)
            vkDestroyPipeline(device, pipeline, nullptr);
    }
    m_Table.store(NewPipelineTable(kPipelineTableMinBuckets), std::memory_order_release);
    FreePipelineTable(table);
}

size_t VKPipelineTableHolder::GetBucketCount() const
{
    MutexAutoLock lock(m_Mutex);
    return m_Table.load(std::memory_order_acquire)->bucketCount;
}

size_t VKPipelineTableHolder::GetSize() const
{
    MutexAutoLock lock(m_Mutex);
    return m_Table.load(std::memory_order_acquire)->elementCount.load(std::memory_order_relaxed);
}

VkPipeline VKPipelineTableHolder::Find(const VKPipelineKey& key) const
{
    const VKPipelineTable* table = m_Table.load(std::memory_order_acquire);
    if (table->elementCount.load(std::memory_order_relaxed) == 0)
        return VK_NULL_HANDLE;
    bool found = false;
    const VKPipelineBucket* bucket = ProbePipelineTable(*table, key, HashPipelineKey(key), found);
    return found ? bucket->pipeline.load(std::memory_order_acquire) : VK_NULL_HANDLE;
}

VkPipeline VKPipelineTableHolder::FindOrCreate(const VKPipelineKey& key, CreateFunction create, void* context)
{
    VKPipelineTable* readTable = m_Table.load(std::memory_order_acquire);
    const bool any = readTable->elementCount.load(std::memory_order_relaxed) != 0;
    if (any)
    {
        const VKPipelineBucket& hinted = readTable->buckets[readTable->lastHit.load(std::memory_order_relaxed)];
        if (hinted.filled.load(std::memory_order_acquire) != 0 && std::memcmp(&hinted.key, &key, sizeof(key)) == 0)
        {
            const VkPipeline pipeline = hinted.pipeline.load(std::memory_order_acquire);
            if (pipeline != VK_NULL_HANDLE)
                return pipeline;
        }
    }
    const uint32_t hash = HashPipelineKey(key);
    if (any)
    {
        bool found = false;
        const VKPipelineBucket* bucket = ProbePipelineTable(*readTable, key, hash, found);
        if (found)
        {
            const VkPipeline pipeline = bucket->pipeline.load(std::memory_order_acquire);
            if (pipeline != VK_NULL_HANDLE)
            {
                readTable->lastHit.store(uint32_t(bucket - readTable->buckets), std::memory_order_relaxed);
                return pipeline;
            }
        }
    }

    // The caller's key may change under it once the lock is waited for (it is the caller's draw
    // state), so the locked path works on its own copy.
    VKPipelineKey ownKey;
    std::memcpy(&ownKey, &key, sizeof(ownKey));
    MutexAutoLock lock(m_Mutex);
    VKPipelineTable* table = m_Table.load(std::memory_order_relaxed);
    bool found = false;
    VKPipelineBucket* bucket = ProbePipelineTable(*table, ownKey, hash, found);
    // Found: made by another thread meanwhile, or a failure that is not retried.
    if (found)
        return bucket->pipeline.load(std::memory_order_acquire);

    if (bucket == nullptr || !FitsOneMore(*table))
    {
        const size_t live = table->elementCount.load(std::memory_order_relaxed);
        size_t bucketCount = table->bucketCount;
        while ((live + 1) * 2 > bucketCount)
            bucketCount *= 2;
        VKPipelineTable* grown = NewPipelineTable(bucketCount);
        for (size_t i = 0; i < table->bucketCount; ++i)
        {
            const VKPipelineBucket& from = table->buckets[i];
            if (from.filled.load(std::memory_order_relaxed) == 0)
                continue;
            bool present = false;
            VKPipelineBucket* to = ProbePipelineTable(*grown, from.key, HashPipelineKey(from.key), present);
            FillBucket(*grown, *to, from.key)->pipeline.store(from.pipeline.load(std::memory_order_relaxed), std::memory_order_relaxed);
        }
        m_Table.store(grown, std::memory_order_release);
        if (VKReleaseQueue* queue = g_PipelineReleaseQueue.load(std::memory_order_acquire))
            Release(NewReleasable<RetiredPipelineTable>(queue, table), true);
        else
        {
            table->nextRetired = m_Retired;
            m_Retired = table;
        }
        table = grown;
        bucket = ProbePipelineTable(*table, ownKey, hash, found);
    }

    // Readers that meet the key before its pipeline is stored see VK_NULL_HANDLE and wait here.
    FillBucket(*table, *bucket, ownKey);
    const VkPipeline pipeline = create(ownKey, context);
    bucket->pipeline.store(pipeline, std::memory_order_release);
    table->lastHit.store(uint32_t(bucket - table->buckets), std::memory_order_relaxed);
    return pipeline;
}

void SetVulkanDeviceHandle(VkDevice device) { g_PipelineDevice.store(device, std::memory_order_release); }
VkDevice GetVulkanDeviceHandle() { return g_PipelineDevice.load(std::memory_order_acquire); }
void SetPipelineCacheHandle(VkPipelineCache cache) { g_PipelineCache.store(cache, std::memory_order_release); }
VkPipelineCache GetPipelineCacheHandle() { return g_PipelineCache.load(std::memory_order_acquire); }
void SetPipelineTableReleaseQueue(VKReleaseQueue* queue) { g_PipelineReleaseQueue.store(queue, std::memory_order_release); }
VKReleaseQueue* GetPipelineTableReleaseQueue() { return g_PipelineReleaseQueue.load(std::memory_order_acquire); }

uint64_t GetPipelineDestructionCount() { return g_PipelineDestructions.load(std::memory_order_relaxed); }

VKPipelineTableHolder& PipelineTableOf(GraphicsProgramVK& program)
{
    VKProgramPipelines* pipelines = program.m_Pipelines.load(std::memory_order_acquire);
    if (pipelines == nullptr)
    {
        MutexAutoLock lock(program.m_PipelineMutex);
        pipelines = program.m_Pipelines.load(std::memory_order_relaxed);
        if (pipelines == nullptr)
        {
            pipelines = new VKPipelineTableHolder();
            program.m_Pipelines.store(pipelines, std::memory_order_release);
        }
    }
    return static_cast<VKPipelineTableHolder&>(*pipelines);
}

namespace
{
struct PipelineCreation
{
    VkDevice device;
    RenderPassCache* renderPasses;
    VkPipelineCache pipelineCache;
};

VkPipeline CreatePipelineForKey(const VKPipelineKey& key, void* context)
{
    const PipelineCreation& creation = *static_cast<const PipelineCreation*>(context);
    GraphicsProgramVK& program = *key.program;
    // The specialization values are the program's, rewritten for each creation; creations of
    // one program are serialized by its table's mutex.
    program.SetSpecializationValues(key.specializationBits);
    VKPipelineProgramView view;
    view.layout = program.m_PipelineLayout;
    view.stages = program.m_Stages;
    view.blobFlags = program.GetBlobFlags();
    view.inputMask = program.m_InputChannelMask;
    view.inputLocations = program.m_InputLocations;
    // Targets the key cannot describe, or a render pass the cache refused, leave nothing to
    // build against: the key keeps no pipeline and its draws are skipped.
    const VkRenderPass renderPass = creation.renderPasses->GetOrCreate(key.renderPass);
    if (renderPass == VK_NULL_HANDLE)
        return VK_NULL_HANDLE;
    VKPipelineCreateInfoBuilder builder = {};
    if (!BuildPipelineCreateInfo(builder, key, view, renderPass))
        return VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    const VkResult result = vkCreateGraphicsPipelines(creation.device, creation.pipelineCache, 1, &builder.info, nullptr, &pipeline);
    if (result != VK_SUCCESS)
    {
        PrintConsole("Vulkan: could not create a pipeline object [%d]\n", int(result));
        return VK_NULL_HANDLE;
    }
    CountPipelineCreation();
    return pipeline;
}
} // namespace

VkPipeline FindOrCreatePipeline(VKPipelineTableHolder& holder, const VKPipelineKey& key, VkDevice device,
    RenderPassCache& renderPasses, VkPipelineCache pipelineCache)
{
    PipelineCreation creation = {device, &renderPasses, pipelineCache};
    return holder.FindOrCreate(key, &CreatePipelineForKey, &creation);
}

VkPipeline GetGraphicsPipeline(const VKPipelineKey& key, RenderPassCache& renderPasses)
{
    if (key.program == nullptr || key.program->IsPlaceholder())
        return VK_NULL_HANDLE;
    return FindOrCreatePipeline(PipelineTableOf(*key.program), key, GetVulkanDeviceHandle(), renderPasses, GetPipelineCacheHandle());
}
