/*
 * Keeps a cache of written descriptor sets for each set index and clears entries out when a Vulkan
 * object they name is destroyed. The constructor registers for those events; a purge hands the
 * affected sets to the slot's free list, which GetDescriptorSet offers to the cache along with the
 * pools. Set layouts are not destroyed by the destructor here, so a derived class has to call
 * DestroySetLayouts itself.
 */
#include "Runtime/GfxDevice/vulkan/Programs/VKProgramBase.h"

#include <cstring>

#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorPoolSet.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorSetCache.h"

VKProgramBase::VKProgramBase(VkDevice device) : VKResourceListener(kEventMask), m_Device(device)
{
    GetResourceEventRegistry().Register(this, kEventMask);
    for (VKProgramSetSlot& slot : m_Sets)
    {
        slot.cache = new VKDescriptorSetCache();
        // The two arrays have no initializers in the slot, so they are filled here; -1 is needed
        // because 0 is itself a valid VkDescriptorType.
        for (int32_t& type : slot.bindingTypes)
            type = -1;
        std::memset(slot.typeCounts, 0, sizeof(slot.typeCounts));
    }
    m_PoolSet = new VKDescriptorPoolSet(device);
}

VKProgramBase::~VKProgramBase()
{
    // The sets themselves go with their pools.
    for (VKProgramSetSlot& slot : m_Sets)
        slot.cache->Reset();
    delete m_PoolSet;
    m_PoolSet = nullptr;
    for (VKProgramSetSlot& slot : m_Sets)
    {
        slot.freeList.clear();
        slot.freeList.shrink_to_fit();
    }
    for (int set = int(kMaxDescriptorSets) - 1; set >= 0; --set)
    {
        delete m_Sets[set].cache;
        m_Sets[set].cache = nullptr;
    }
    GetResourceEventRegistry().Unregister(this);
}

VkDescriptorSet VKProgramBase::GetDescriptorSet(uint32_t set, const VKDescriptorSetKey& key)
{
    if (set >= kMaxDescriptorSets)
        return VK_NULL_HANDLE;
    VKProgramSetSlot& slot = m_Sets[set];
    // Built on each call, so a layout or release queue set after construction is picked up. The
    // free list is the slot's own, since a set can be rewritten for reuse only under the layout it
    // was allocated with.
    VKDescriptorSetSource source;
    source.device = m_Device;
    source.layout = slot.layout;
    source.counts = slot.typeCounts;
    source.pools = m_PoolSet;
    source.freeList = &slot.freeList;
    source.releaseQueue = m_ReleaseQueue;
    return slot.cache->GetOrCreate(key, source);
}

// The handle may sit in sets of several slots, so the purge visits them all. The kind goes with
// the number because handles of different object types may share a value.
void VKProgramBase::OnBufferDestroyed(VkBuffer buffer)
{
    for (VKProgramSetSlot& slot : m_Sets)
        slot.cache->Purge(kVKPurgeBuffer, uint64_t(buffer), slot.freeList);
}

void VKProgramBase::OnImageViewDestroyed(VkImageView view)
{
    for (VKProgramSetSlot& slot : m_Sets)
        slot.cache->Purge(kVKPurgeImageView, uint64_t(view), slot.freeList);
}

void VKProgramBase::OnBufferViewDestroyed(VkBufferView view)
{
    for (VKProgramSetSlot& slot : m_Sets)
        slot.cache->Purge(kVKPurgeBufferView, uint64_t(view), slot.freeList);
}

void VKProgramBase::DestroySetLayouts()
{
    for (VKProgramSetSlot& slot : m_Sets)
    {
        if (slot.layout == VK_NULL_HANDLE)
            continue;
        // Caches keyed by the layout forget it while the handle can still be compared.
        GetResourceEventRegistry().SendDescriptorSetLayoutDestroyed(slot.layout);
        vkDestroyDescriptorSetLayout(m_Device, slot.layout, nullptr);
        // Clearing the handle makes a second call skip this slot.
        slot.layout = VK_NULL_HANDLE;
    }
}
