#pragma once
// The pipelines of one graphics program, keyed by the whole pipeline key (VKDrawState.h). Draws
// on any recording thread look keys up without a lock; a miss takes the holder's mutex, probes
// again and creates the pipeline once. A table is changed in place only by filling a free
// bucket, key first and pipeline after; a table that must grow is copied, the copy published and
// the old one retired through the release queue, so readers still probing it stay safe.
//
//     VkPipeline pipeline = GetGraphicsPipeline(drawState.key, renderPassCache);
//     if (pipeline == VK_NULL_HANDLE) return;   // creation failed once: the draw is skipped
//
// A failed creation is remembered as VK_NULL_HANDLE and never retried.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/vulkan/Programs/GraphicsProgramVK.h"
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

class RenderPassCache;
class VKReleaseQueue;
struct VKPipelineKey;
struct VKPipelineTable;

/// Buckets of a new table.
constexpr size_t kPipelineTableMinBuckets = 32;

/// The table pointer and the mutex every change is made under. A graphics program gets its
/// holder with its first pipeline (PipelineTableOf) and destroys it with itself.
class VKPipelineTableHolder final : public VKProgramPipelines
{
public:
    /// An empty table of 32 buckets.
    VKPipelineTableHolder();
    /// Frees the table (and any retired one not handed to a release queue); destroys no pipeline.
    ~VKPipelineTableHolder() override;
    VKPipelineTableHolder(const VKPipelineTableHolder&) = delete;
    VKPipelineTableHolder& operator=(const VKPipelineTableHolder&) = delete;

    /// Under the mutex: vkDestroyPipeline for every pipeline made, then 32 empty buckets again.
    void DestroyPipelines(VkDevice device) override;

    /// Buckets and entries (failed ones included) of the current table. Any thread.
    size_t GetBucketCount() const;
    size_t GetSize() const;

    /// Makes the pipeline of a key; VK_NULL_HANDLE when it cannot be made.
    using CreateFunction = VkPipeline (*)(const VKPipelineKey& key, void* context);
    /// The pipeline of the key, made by `create` on the first request under the mutex. Any thread.
    VkPipeline FindOrCreate(const VKPipelineKey& key, CreateFunction create, void* context);
    /// The lock-free probe alone: the pipeline, or VK_NULL_HANDLE on a miss or a failed key.
    VkPipeline Find(const VKPipelineKey& key) const;

private:
    std::atomic<VKPipelineTable*> m_Table;
    // Tables replaced while no release queue was set; freed with the holder.
    VKPipelineTable* m_Retired = nullptr;
    mutable Mutex m_Mutex;
};

/// The device-wide handles every creation uses: the logical device, its pipeline cache (null
/// before the cache file is loaded and after it is destroyed) and the queue that retires tables.
void SetVulkanDeviceHandle(VkDevice device);
VkDevice GetVulkanDeviceHandle();
void SetPipelineCacheHandle(VkPipelineCache cache);
VkPipelineCache GetPipelineCacheHandle();
void SetPipelineTableReleaseQueue(VKReleaseQueue* queue);
VKReleaseQueue* GetPipelineTableReleaseQueue();

/// How many times a holder's pipelines were destroyed so far (DestroyPipelines): a pipeline found
/// for a key stays that key's pipeline while this count is unchanged. Any thread.
uint64_t GetPipelineDestructionCount();

/// The program's table holder, made on first use under the program's pipeline mutex. Any thread.
VKPipelineTableHolder& PipelineTableOf(GraphicsProgramVK& program);

/// The program's pipeline for the key with the device-wide handles; VK_NULL_HANDLE (skip the
/// draw) when its creation failed. The key names a program. Any thread.
VkPipeline GetGraphicsPipeline(const VKPipelineKey& key, RenderPassCache& renderPasses);
/// The same for an explicit table holder and handles.
VkPipeline FindOrCreatePipeline(VKPipelineTableHolder& holder, const VKPipelineKey& key, VkDevice device,
    RenderPassCache& renderPasses, VkPipelineCache pipelineCache);
