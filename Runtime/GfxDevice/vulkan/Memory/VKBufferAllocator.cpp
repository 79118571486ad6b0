/*
 * Creates Vulkan buffers with bound memory and, for texel usage, typed views, then hands them out
 * as releasable objects that undo all of it in their destructor. Initialize must run before
 * CreateBuffer, because it builds the memory pool and stores the device and release queue that new
 * buffers use. Each resource keeps a plain pointer to that pool and returns its memory there, so
 * resources have to be destroyed before Destroy takes the pool down.
 */
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"

#include <new>
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKResourceEvents.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr VkBufferUsageFlags kTexelUsage = VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
}

VKBufferAllocator::VKBufferAllocator() = default;

VKBufferAllocator::~VKBufferAllocator()
{
    Destroy();
}

void VKBufferAllocator::Initialize(VkPhysicalDevice physicalDevice, VkDevice device, VKReleaseQueue* releaseQueue)
{
    m_Device = device;
    m_ReleaseQueue = releaseQueue;
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &m_MemoryProperties);
    VkPhysicalDeviceProperties properties = {};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    // Kept at 1 or more, so rounding to this size never works with zero.
    m_NonCoherentAtomSize = properties.limits.nonCoherentAtomSize > 0 ? properties.limits.nonCoherentAtomSize : 1;
    void* memory = AllocateMemoryForLabel(sizeof(VKPooledMemoryAllocator), 16, kMemGfxDevice, __FILE__, __LINE__);
    // Built in place in labelled memory, which is why Destroy calls the destructor by hand and
    // then frees the block under the same label.
    m_Pool = new (memory) VKPooledMemoryAllocator(256, 0x40000, 128);
    m_Allocator = m_Pool;
}

void VKBufferAllocator::Destroy()
{
    // A null pool means never initialized or already destroyed, so the destructor may follow an
    // explicit Destroy.
    if (m_Pool == nullptr)
        return;
    m_Pool->~VKPooledMemoryAllocator();
    FreeMemory(m_Pool, kMemGfxDevice);
    m_Pool = nullptr;
    m_Allocator = nullptr;
}

VKBufferResource* VKBufferAllocator::CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage, uint32_t requiredFlags)
{
    // Vulkan does not allow buffers of size 0; the allocator is null before Initialize and after
    // Destroy.
    if (m_Allocator == nullptr || size == 0)
        return nullptr;
    // Held to the end of the function, so sub-allocations made by several recording threads run
    // one at a time.
    MutexAutoLock lock(m_Mutex);
    VkBufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    if (vkCreateBuffer(m_Device, &info, nullptr, &buffer) != VK_SUCCESS)
        return nullptr;
    const VKMemoryAllocation allocation = AllocateBufferMemory(m_Device, m_MemoryProperties, *m_Allocator, buffer, requiredFlags);
    if (allocation.memory == VK_NULL_HANDLE)
    {
        vkDestroyBuffer(m_Device, buffer, nullptr);
        return nullptr;
    }
    VkBufferView* views = nullptr;
    if (usage & kTexelUsage)
    {
        views = static_cast<VkBufferView*>(
            AllocateMemoryForLabel(kVKTexelViewCount * sizeof(VkBufferView), 16, kMemGfxDevice, __FILE__, __LINE__));
        for (uint32_t i = 0; i < kVKTexelViewCount; ++i)
        {
            VkBufferViewCreateInfo view = {};
            view.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
            view.buffer = buffer;
            // Kinds start at 1 and slots at 0: slot 0 gets kind 1 (R32_SFLOAT), matching
            // TexelViewSlot.
            view.format = TexelViewFormat(i + 1);
            view.offset = 0;
            view.range = VK_WHOLE_SIZE;
            // Null marks a slot without a view, which the resource's destructor skips.
            views[i] = VK_NULL_HANDLE;
            vkCreateBufferView(m_Device, &view, nullptr, &views[i]);
        }
    }
    // The flags the buffer is used by. With separate device memory a buffer that asked for
    // device-local memory is used as such even where that memory is also host-visible, and a
    // device without coherent memory flushes and invalidates what it maps.
    VKMemoryAllocation used = allocation;
    const VKCapabilities& capabilities = GetVulkanCapabilities();
    if (capabilities.hasSeparateDeviceMemory && !(requiredFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT))
        used.propertyFlags &= ~(VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT);
    if (capabilities.forceNonCoherentMemory)
        used.propertyFlags &= ~VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // The allocation goes in unchanged because Free gets it back later; only the separate flags
    // argument is narrowed.
    return NewReleasable<VKBufferResource>(m_ReleaseQueue, m_Allocator, m_Device, buffer, allocation, usage, size, views, used.propertyFlags);
}

VKBufferResource::VKBufferResource(VKReleaseQueue* queue, VKMemoryAllocator* allocator, VkDevice device, VkBuffer buffer,
    const VKMemoryAllocation& allocation, VkBufferUsageFlags usage, VkDeviceSize size, VkBufferView* texelViews,
    uint32_t propertyFlags)
    : VKReleasable(queue), m_Allocator(allocator), m_Device(device), m_Buffer(buffer), m_Allocation(allocation),
      m_Usage(usage), m_Size(size), m_PropertyFlags(propertyFlags), m_TexelViews(texelViews)
{
}

VKBufferResource::~VKBufferResource()
{
    if (m_TexelViews != nullptr)
    {
        for (uint32_t i = 0; i < kVKTexelViewCount; ++i)
            if (m_TexelViews[i] != VK_NULL_HANDLE)
            {
                // Listeners hear of the view while its handle is still valid, before anything can
                // reuse it.
                GetResourceEventRegistry().SendBufferViewDestroyed(m_TexelViews[i]);
                vkDestroyBufferView(m_Device, m_TexelViews[i], nullptr);
            }
        FreeMemory(m_TexelViews, kMemGfxDevice);
    }
    GetResourceEventRegistry().SendAnyBufferDestroyed(m_Buffer);
    // The second event is limited to usages that a descriptor can refer to.
    if (m_Usage & (kTexelUsage | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT))
        GetResourceEventRegistry().SendBufferDestroyed(m_Buffer);
    vkDestroyBuffer(m_Device, m_Buffer, nullptr);
    // Memory goes back last, once neither the views nor the buffer use it.
    m_Allocator->Free(m_Device, m_Allocation);
}
