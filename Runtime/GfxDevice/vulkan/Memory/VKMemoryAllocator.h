#pragma once
// Device memory of the Vulkan back end. Two allocators serve every request:
// - the process-wide dedicated allocator makes one vkAllocateMemory per request and keeps
//   host-visible memory mapped for its whole life;
// - a pooled allocator serves small requests from blocks per memory type through a lock-free buddy
//   sub-allocator (one per memory type, made on first use) and hands everything it cannot serve
//   to the dedicated one.
// On top: choosing a memory type, allocating and binding for a buffer or image, and building,
// flushing and invalidating mapped ranges. Allocate and Free may run on any thread.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

class BuddyAllocator;

/// One allocation; all zero means none. Two are the same when memory and offset are.
struct VKMemoryAllocation
{
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    /// Reserved size: the buddy block size for a pooled allocation.
    VkDeviceSize size = 0;
    /// Host address of the first byte, or null when the memory is not host-visible.
    void* mapped = nullptr;
    uint32_t propertyFlags = 0;
    uint32_t memoryTypeIndex = 0;
    /// Buddy handle of a pooled allocation; 0 for a dedicated one.
    uint32_t handle = 0;
};

class VKMemoryAllocator
{
public:
    virtual VKMemoryAllocation Allocate(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
        VkDeviceSize size, uint32_t memoryTypeIndex, VkDeviceSize alignment) = 0;
    virtual void Free(VkDevice device, const VKMemoryAllocation& allocation) = 0;
protected:
    ~VKMemoryAllocator() = default;
};

/// The process-wide dedicated allocator.
VKMemoryAllocator& GetDefaultMemoryAllocator();

class VKPooledMemoryAllocator final : public VKMemoryAllocator
{
public:
    static constexpr uint32_t kMaxMemoryTypes = 32;
    /// Requests up to blockSize bytes are pooled in blocks of blockSize rounded up to a power of two
    /// (and to the smallest block); those blocks x blockCount must stay within the 64 MiB a buddy
    /// handle addresses; a larger pool reports an error and serves every request dedicated.
    VKPooledMemoryAllocator(uint32_t smallestBlock, uint32_t blockSize, uint32_t blockCount);
    ~VKPooledMemoryAllocator();
    VKPooledMemoryAllocator(const VKPooledMemoryAllocator&) = delete;
    VKPooledMemoryAllocator& operator=(const VKPooledMemoryAllocator&) = delete;

    VKMemoryAllocation Allocate(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
        VkDeviceSize size, uint32_t memoryTypeIndex, VkDeviceSize alignment) override;
    void Free(VkDevice device, const VKMemoryAllocation& allocation) override;

private:
    struct Pool;
    Pool* GetPool(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties, uint32_t type, VkDeviceSize alignment);

    uint32_t m_SmallestBlock;
    uint32_t m_BlockSize;
    uint32_t m_BlockCount;
    std::atomic<Pool*> m_Pools[kMaxMemoryTypes] = {};
    Mutex m_PoolCreation;
};

/// The lowest memory type allowed by `typeBits` whose flags hold all of `required`; -1 when none.
int32_t FindMemoryType(const VkPhysicalDeviceMemoryProperties& properties, uint32_t typeBits, uint32_t required);

/// Reads the requirements, picks the type, allocates through `allocator` and binds; all zero
/// when the object is null, no type fits or the allocation fails.
VKMemoryAllocation AllocateBufferMemory(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
    VKMemoryAllocator& allocator, VkBuffer buffer, uint32_t requiredFlags);
VKMemoryAllocation AllocateImageMemory(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
    VKMemoryAllocator& allocator, VkImage image, uint32_t requiredFlags);

/// The whole allocation, or `size` bytes from `offset` inside it (VK_WHOLE_SIZE: to its end).
VkMappedMemoryRange MakeMappedRange(const VKMemoryAllocation& allocation);
VkMappedMemoryRange MakeMappedRange(const VKMemoryAllocation& allocation, VkDeviceSize offset, VkDeviceSize size);
void FlushMappedRange(VkDevice device, const VKMemoryAllocation& allocation, VkDeviceSize offset, VkDeviceSize size);
void InvalidateMappedRange(VkDevice device, const VKMemoryAllocation& allocation, VkDeviceSize offset, VkDeviceSize size);
