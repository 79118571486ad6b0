#pragma once
// One VKSampler for every distinct sampler key, shared by all textures and programs that use it,
// with the device's default sampler (bilinear, repeat, no comparison) and a 512-entry table of
// samplers addressed by packed bits for the samplers compute programs declare:
//
//     bits 0-1 filter (3 counts as 0), 2-3/4-5/6-7 wrap U/V/W, 8 set: compare depths
//
// Samplers live until Shutdown; callers keep the pointers. Lookups of known keys share the lock as
// readers; a new sampler is made under the write lock, so two threads asking for the same new key
// get one object and vkCreateSampler runs once. Any thread that records for the device.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Threads/PackedReaderWriterLock.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"
#include "Runtime/GfxDevice/vulkan/Images/VKSamplerKey.h"

class VKSampler : public VKReleasable
{
public:
    VKSampler(VKReleaseQueue* queue, VkDevice device, SamplerKey key) : VKReleasable(queue), m_Key(key), m_Device(device) {}
    /// vkDestroySampler when there is a handle.
    ~VKSampler() override;
    SamplerKey GetKey() const { return m_Key; }
    VkSampler GetHandle() const { return m_Sampler; }

private:
    friend class VKSamplerCache;
    SamplerKey m_Key;
    VkSampler m_Sampler = VK_NULL_HANDLE;
    VkDevice m_Device;
};

constexpr uint32_t kVKSamplerTableSize = 512;
/// The table index of the default sampler's description.
constexpr uint32_t kVKDefaultSamplerBits = 1;

class VKSamplerCache
{
public:
    /// An empty cache of 32 buckets, then the default sampler. Samplers go to `queue` at Shutdown.
    VKSamplerCache(VkDevice device, VKReleaseQueue* queue);
    /// Shutdown, when it has not run.
    ~VKSamplerCache();
    VKSamplerCache(const VKSamplerCache&) = delete;
    VKSamplerCache& operator=(const VKSamplerCache&) = delete;

    /// The key's sampler, made on first sight. Null (reported) for a key with bits 18-31 set, and
    /// when vkCreateSampler fails (reported); nothing is cached then, so a later call tries again.
    VKSampler* GetSampler(SamplerKey key);
    /// The sampler of a packed-bits description (anisotropy 1, mip bias 0).
    VKSampler* GetSamplerForBits(uint32_t bits);
    /// The table entry, filled from GetSamplerForBits on first use; null (reported) for an index
    /// of 512 or more.
    VKSampler* GetCachedSampler(uint32_t index);
    VKSampler* GetDefaultSampler() const { return m_DefaultSampler; }
    /// Samplers cached now.
    size_t GetSize() const;

    /// Releases every sampler (they carry fence value 0, so they go at once) and empties the
    /// cache; the table and the default sampler are not used afterwards.
    void Shutdown();

private:
    struct Map;
    /// The description that packed bits stand for.
    static SamplerDescription DescribeSamplerBits(uint32_t bits);

    VkDevice m_Device;
    VKReleaseQueue* m_Queue;
    Map* m_Map;
    mutable PackedReaderWriterLock m_Lock;
    VKSampler* m_DefaultSampler = nullptr;
    VKSampler* m_Table[kVKSamplerTableSize] = {};
};
