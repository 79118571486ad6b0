#pragma once
// The descriptor pools of one program. Sets are taken from the newest pool only; when it cannot
// hold one more set of a request, a new pool is added whose sizes follow the demand seen so far
// (one and a half times what the full pool used plus the request, never below a floor). Pools are
// never shrunk and sets are never freed one by one: the program's descriptor-set caches recycle
// purged sets themselves.
//
//     VKDescriptorPoolSet pools(device);                 // the first pool, with the default sizes
//     VKDescriptorCounts request = {};
//     request[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER] = 1;
//     VkDescriptorSet set = pools.AllocateSet(layout, request.data());   // null when no pool can hold it
//
// Any thread: every operation takes the pool set's mutex.
#include <array>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

/// Descriptors per VkDescriptorType 0 (sampler) to 10 (input attachment). Requests are passed as
/// pointers to 11 counts, the form the programs keep them in.
using VKDescriptorCounts = std::array<uint32_t, VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT + 1>;

/// One VkDescriptorPool and what has been taken from it.
struct VKDescriptorPoolRecord
{
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VKDescriptorCounts used = {};
    uint32_t setsUsed = 0;
    /// 0 for the types the pool was not created with.
    VKDescriptorCounts capacity = {};
    uint32_t maxSets = 0;
};

class VKDescriptorPoolSet
{
public:
    /// With a device, the first pool is made at once with the default sizes; without one the set
    /// stays empty (placeholder programs) and allocates nothing.
    explicit VKDescriptorPoolSet(VkDevice device);
    /// Destroys every pool, and with them every set taken from them.
    ~VKDescriptorPoolSet();
    VKDescriptorPoolSet(const VKDescriptorPoolSet&) = delete;
    VKDescriptorPoolSet& operator=(const VKDescriptorPoolSet&) = delete;

    /// One set of the layout from the newest pool that fits, adding a pool when the newest is
    /// full. A failed vkAllocateDescriptorSets is retried once in a new pool; null when that
    /// fails too (nothing is counted for a failed allocation) or there is no device. While that
    /// new pool has given no set, further failures in it add no more pools.
    VkDescriptorSet AllocateSet(VkDescriptorSetLayout layout, const uint32_t* request);
    /// `count` sets of the layout from that pool in one call, when the pool holds them all; false
    /// (nothing allocated) otherwise. `sets` receives `count` handles.
    bool AllocateSets(uint32_t poolIndex, VkDescriptorSetLayout layout, const uint32_t* request, uint32_t count,
        VkDescriptorSet* sets);
    /// Adds a pool grown from the newest one for `count` sets of the request and makes it current.
    void AddPoolFor(const uint32_t* request, uint32_t count);
    /// Returns every set of that pool to it; its counters start again from zero.
    void ResetPool(uint32_t poolIndex);

    /// The default pool sizes, and the floors of every grown size.
    static VKDescriptorCounts DefaultCounts();
    static constexpr uint32_t kDefaultMaxSets = 256;

    VkDevice GetDevice() const { return m_Device; }
    /// A copy of the pool's record (index in creation order), for inspection.
    VKDescriptorPoolRecord GetPool(uint32_t poolIndex);
    uint32_t GetPoolCount();
    uint32_t GetCurrentPoolIndex();

private:
    // Callers hold the mutex.
    void AddPool(const VKDescriptorPoolRecord* full, const uint32_t* request, uint32_t count);
    static bool Fits(const VKDescriptorPoolRecord& pool, const uint32_t* request, uint32_t count);
    VkDescriptorSet AllocateFrom(VKDescriptorPoolRecord& pool, VkDescriptorSetLayout layout, const uint32_t* request);

    VkDevice m_Device;
    dynamic_array<VKDescriptorPoolRecord> m_Pools;
    uint32_t m_Current = 0;
    // The pool last added to retry a failed allocation (none: UINT32_MAX).
    uint32_t m_RetryPool = UINT32_MAX;
    Mutex m_Mutex;
};
