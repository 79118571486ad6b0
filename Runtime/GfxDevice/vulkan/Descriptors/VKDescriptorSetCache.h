#pragma once
// One program's cache of written descriptor sets for one set index: the complete contents of a
// set (its descriptor-set key) map to a VkDescriptorSet already written with exactly them. A hit
// costs one hash of at most 384 bytes and a short probe, with no lock, allocation or Vulkan call;
// a miss takes the cache's mutex, reuses a purged set or allocates one from the program's pools,
// writes it and publishes it. Sets that name a destroyed buffer, image view or buffer view are
// purged to the free list and rewritten for later keys; they are never freed one by one.
//
//     VkDescriptorSet set = cache.GetOrCreate(key, source);   // null: no set could be allocated
//     cache.Purge(kVKPurgeBuffer, uint64_t(buffer), freeList); // before the buffer is destroyed
//
// Lookups run on any recording thread; insertions, rebuilds and purges serialize on the mutex.
// A published table is never resized in place: a resized copy is published and the old table
// waits in the release queue until readers still probing it are done.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorPoolSet.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorSetKey.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class VKReleaseQueue;

/// What a cache needs of its program's set to make the set of a new key.
struct VKDescriptorSetSource
{
    VkDevice device = VK_NULL_HANDLE;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    /// Descriptors of each type (11 counts) one set of the layout needs.
    const uint32_t* counts = nullptr;
    VKDescriptorPoolSet* pools = nullptr;
    /// The set index's purged sets, taken (last first) before a new one is allocated.
    dynamic_array<VkDescriptorSet>* freeList = nullptr;
    /// Where replaced tables wait for readers; null keeps them until the cache is destroyed.
    VKReleaseQueue* releaseQueue = nullptr;
};

/// The handle kinds whose destruction purges sets, each with the descriptor types that name it.
enum VKDescriptorPurgeKind : uint32_t
{
    /// Uniform, storage and dynamic uniform buffers.
    kVKPurgeBuffer = 0,
    /// Combined image samplers, storage images and input attachments.
    kVKPurgeImageView = 1,
    /// Uniform and storage texel buffers.
    kVKPurgeBufferView = 2,
};

class VKDescriptorSetCache
{
public:
    /// 32 empty buckets.
    VKDescriptorSetCache();
    /// Frees the tables; the sets go with the program's pools.
    ~VKDescriptorSetCache();
    VKDescriptorSetCache(const VKDescriptorSetCache&) = delete;
    VKDescriptorSetCache& operator=(const VKDescriptorSetCache&) = delete;

    /// The set written with the key's contents (its first keyLength bytes), made on a miss. Null
    /// when no set could be allocated: nothing is stored then, and the caller skips its draw.
    VkDescriptorSet GetOrCreate(const VKDescriptorSetKey& key, const VKDescriptorSetSource& source);
    /// Moves every set that names the handle through a descriptor of the kind's types to the free
    /// list (the one GetOrCreate is given) and deletes its entry. Returns the number of sets
    /// purged. Device thread.
    uint32_t Purge(VKDescriptorPurgeKind kind, uint64_t handle, dynamic_array<VkDescriptorSet>& freeList);
    /// Starts again from 32 empty buckets. Only while no lookup runs (the program's destruction):
    /// the old table is freed at once.
    void Reset();

    /// The key's hash: the low 32 bits of the 64-bit byte hash of its first keyLength bytes, or
    /// the key's own hash cache when it is set.
    static uint32_t HashKey(const VKDescriptorSetKey& key);

    uint32_t GetBucketCount();
    /// Entries that hold a set (deleted ones not counted).
    uint32_t GetLiveCount();

private:
    struct Bucket;
    struct Table;
    static Table* NewTable(uint32_t bucketCount);
    static void FreeTable(Table* table);
    // Callers hold the mutex.
    Table* Rebuild(Table* from, uint32_t bucketCount);
    void Retire(Table* table, VKReleaseQueue* queue);
    VkDescriptorSet MakeSet(const VKDescriptorSetKey& key, const VKDescriptorSetSource& source);

    std::atomic<Table*> m_Table;
    Mutex m_Mutex;
    // Tables replaced while no release queue was given, freed with the cache.
    dynamic_array<Table*> m_Retired;
};
