#pragma once
// Vulkan buffers with their memory. VKBufferAllocator, one per core device, creates a VkBuffer,
// binds memory with the required property flags from its pooled sub-allocator and, for texel
// buffers, makes three typed views. VKBufferResource is one such buffer: a releasable object,
// destroyed only after the last GPU work that used it has completed. CreateBuffer may run on
// several recording threads.
#include <cstdint>
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferViewKinds.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMemoryAllocator.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"

class VKBufferResource;

class VKBufferAllocator
{
public:
    VKBufferAllocator();
    ~VKBufferAllocator();
    VKBufferAllocator(const VKBufferAllocator&) = delete;
    VKBufferAllocator& operator=(const VKBufferAllocator&) = delete;

    /// Reads the memory properties once; new buffers join `releaseQueue`.
    void Initialize(VkPhysicalDevice physicalDevice, VkDevice device, VKReleaseQueue* releaseQueue);
    void Destroy();

    /// Null when no memory with `requiredFlags` can be bound.
    VKBufferResource* CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage, uint32_t requiredFlags);

    VkDevice GetDevice() const { return m_Device; }
    const VkPhysicalDeviceMemoryProperties& GetMemoryProperties() const { return m_MemoryProperties; }
    /// Makes the device finish all submitted work; read-backs call it before they read. The core
    /// device installs its finish-rendering step.
    using FinishRenderingFunction = void (*)(void* userData);
    void SetFinishRendering(FinishRenderingFunction function, void* userData)
    {
        m_FinishRendering = function;
        m_FinishRenderingData = userData;
    }
    void FinishRendering() const
    {
        if (m_FinishRendering != nullptr)
            m_FinishRendering(m_FinishRenderingData);
    }
    VKReleaseQueue* GetReleaseQueue() const { return m_ReleaseQueue; }
    /// The device limit that flushed ranges of non-coherent memory are rounded to.
    VkDeviceSize GetNonCoherentAtomSize() const { return m_NonCoherentAtomSize; }

private:
    Mutex m_Mutex;
    VkDevice m_Device = VK_NULL_HANDLE;
    VKPooledMemoryAllocator* m_Pool = nullptr;
    VKMemoryAllocator* m_Allocator = nullptr;
    VkPhysicalDeviceMemoryProperties m_MemoryProperties = {};
    VKReleaseQueue* m_ReleaseQueue = nullptr;
    VkDeviceSize m_NonCoherentAtomSize = 1;
    FinishRenderingFunction m_FinishRendering = nullptr;
    void* m_FinishRenderingData = nullptr;
};

class VKBufferResource final : public VKReleasable
{
public:
    VKBufferResource(VKReleaseQueue* queue, VKMemoryAllocator* allocator, VkDevice device, VkBuffer buffer,
        const VKMemoryAllocation& allocation, VkBufferUsageFlags usage, VkDeviceSize size, VkBufferView* texelViews,
        uint32_t propertyFlags);
    ~VKBufferResource() override;

    VkBuffer GetBuffer() const { return m_Buffer; }
    VkDevice GetDevice() const { return m_Device; }
    const VKMemoryAllocation& GetAllocation() const { return m_Allocation; }
    VkDeviceSize GetSize() const { return m_Size; }
    VkBufferUsageFlags GetUsage() const { return m_Usage; }
    void* GetMapped() const { return m_Allocation.mapped; }
    /// The flags the buffer is used by (the memory's own ones, narrowed by the capability record).
    bool IsHostVisible() const { return (m_PropertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0; }
    bool IsCoherent() const { return (m_PropertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0; }
    uint32_t GetPropertyFlags() const { return m_PropertyFlags; }
    /// The view of a texel-view kind 1-3 (VKBufferViewKinds.h); null for kind 0 and without views.
    VkBufferView GetTexelView(uint32_t kind) const
    {
        const int32_t slot = TexelViewSlot(kind);
        return m_TexelViews != nullptr && slot >= 0 ? m_TexelViews[slot] : VK_NULL_HANDLE;
    }

private:
    VKMemoryAllocator* m_Allocator;
    VkDevice m_Device;
    VkBuffer m_Buffer;
    VKMemoryAllocation m_Allocation;
    VkBufferUsageFlags m_Usage;
    VkDeviceSize m_Size;
    uint32_t m_PropertyFlags;
    VkBufferView* m_TexelViews;
};
