/*
 * Supplies device memory for buffers and images, either as one driver allocation per request or as
 * a piece of a larger shared block. A pooled request finds or makes the pool of its memory type,
 * takes a range from the pool's sub-allocator, and turns the range's offset into a block and a
 * place inside it. A request the pool cannot hold falls back to the dedicated path, and the handle
 * in the result tells Free which path to undo. Pools and blocks are published through atomics, so
 * finding an existing one takes no lock.
 */
#include "Runtime/GfxDevice/vulkan/Memory/VKMemoryAllocator.h"

#include <algorithm>
#include <bit>
#include <new>
#include "Runtime/GfxDevice/Geometry/BuddyAllocator.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Keeps no state of its own, so threads can share the one instance without a lock. The alignment
// goes unused because a result starts at offset 0 of its own memory object, which suits any
// alignment.
class VKDedicatedMemoryAllocator final : public VKMemoryAllocator
{
public:
    VKMemoryAllocation Allocate(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
        VkDeviceSize size, uint32_t memoryTypeIndex, VkDeviceSize) override
    {
        VkMemoryAllocateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        info.allocationSize = size;
        info.memoryTypeIndex = memoryTypeIndex;
        VKMemoryAllocation result;
        if (vkAllocateMemory(device, &info, nullptr, &result.memory) != VK_SUCCESS)
            return VKMemoryAllocation{};
        result.size = size;
        result.propertyFlags = properties.memoryTypes[memoryTypeIndex].propertyFlags;
        result.memoryTypeIndex = memoryTypeIndex;
        // Vulkan lets a memory object be mapped only once at a time, so it is mapped whole here
        // and pooled pieces work out their addresses from this one pointer.
        if (result.propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT)
            vkMapMemory(device, result.memory, 0, VK_WHOLE_SIZE, 0, &result.mapped);
        return result;
    }

    void Free(VkDevice device, const VKMemoryAllocation& allocation) override
    {
        if (allocation.mapped != nullptr)
            vkUnmapMemory(device, allocation.memory);
        if (allocation.memory != VK_NULL_HANDLE || allocation.offset != 0)
            vkFreeMemory(device, allocation.memory, nullptr);
    }
};

VKDedicatedMemoryAllocator g_DedicatedMemoryAllocator;
} // namespace

VKMemoryAllocator& GetDefaultMemoryAllocator()
{
    return g_DedicatedMemoryAllocator;
}

// Members are built in the order they are declared: blockBytes and blocks read buddy, and
// published takes its length from blocks. Neither vector may change size later, because published
// holds pointers into blocks and threads use them without a lock.
struct VKPooledMemoryAllocator::Pool
{
    // A pool whose sub-allocator could not be made serves nothing; its requests go dedicated.
    Pool(VkDevice dev, uint32_t smallest, uint32_t blockSize, uint32_t blockCount)
        : device(dev), buddy(BuddyAllocator::Create(kMemGfxDevice, smallest, blockSize, blockCount)),
          blockBytes(buddy != nullptr ? buddy->GetMaxBlock() : 0),
          blocks(buddy != nullptr ? buddy->GetMaxBlockCount() : 0), published(blocks.size())
    {
        for (std::atomic<VKMemoryAllocation*>& block : published)
            block.store(nullptr, std::memory_order_relaxed);
    }
    ~Pool() { BuddyAllocator::Destroy(buddy); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    Mutex mutex;
    VkDevice device;
    BuddyAllocator* buddy;
    /// The sub-allocator's largest block: the requested block size rounded up to a power of two
    /// and to the smallest block, so every handle's offset falls in one block's memory.
    uint32_t blockBytes;
    std::vector<VKMemoryAllocation> blocks;
    // Entry i stays null until blocks[i] holds memory. Readers reach a record through this
    // pointer, after an acquire load.
    std::vector<std::atomic<VKMemoryAllocation*>> published;
};

VKPooledMemoryAllocator::VKPooledMemoryAllocator(uint32_t smallestBlock, uint32_t blockSize, uint32_t blockCount)
    : m_SmallestBlock(smallestBlock), m_BlockSize(blockSize), m_BlockCount(blockCount)
{
}

// No thread may still be using the allocator, and the device must still exist. Pieces not yet
// freed lose their memory along with the blocks.
VKPooledMemoryAllocator::~VKPooledMemoryAllocator()
{
    for (std::atomic<Pool*>& entry : m_Pools)
    {
        Pool* pool = entry.load(std::memory_order_acquire);
        if (pool == nullptr)
            continue;
        for (std::atomic<VKMemoryAllocation*>& block : pool->published)
            if (VKMemoryAllocation* memory = block.load(std::memory_order_acquire))
                GetDefaultMemoryAllocator().Free(pool->device, *memory);
        // Built with placement new, so the destructor is run by hand before the storage is
        // returned.
        pool->~Pool();
        FreeMemory(pool, kMemGfxDevice);
    }
}

VKPooledMemoryAllocator::Pool* VKPooledMemoryAllocator::GetPool(VkDevice device,
    const VkPhysicalDeviceMemoryProperties& properties, uint32_t type, VkDeviceSize alignment)
{
    Pool* pool = m_Pools[type].load(std::memory_order_acquire);
    if (pool != nullptr)
        return pool;
    MutexAutoLock lock(m_PoolCreation);
    // Another thread may have made the pool between the first load and taking the lock. Without
    // this second look, two pools could be made for one type.
    pool = m_Pools[type].load(std::memory_order_acquire);
    if (pool != nullptr)
        return pool;
    // The smallest block is also the least alignment a piece gets, so the first request can raise
    // it. A setting of 300 gives 512 for an alignment of 256, and 1024 for an alignment of 1024.
    const uint64_t smallest = std::bit_ceil(std::max<uint64_t>(m_SmallestBlock, alignment));
    void* memory = AllocateMemoryForLabel(sizeof(Pool), alignof(Pool), kMemGfxDevice, __FILE__, __LINE__);
    pool = new (memory) Pool(device, static_cast<uint32_t>(smallest), m_BlockSize, m_BlockCount);
    if (!pool->blocks.empty())
    {
        // The pool's mutex is not needed for the first block, since other threads cannot reach the
        // pool before the store below. If the memory fails, the entry stays unpublished and
        // Allocate tries again when a piece falls in it.
        pool->blocks[0] = GetDefaultMemoryAllocator().Allocate(device, properties, pool->blockBytes, type, 0);
        if (pool->blocks[0].memory != VK_NULL_HANDLE)
            pool->published[0].store(&pool->blocks[0], std::memory_order_release);
    }
    m_Pools[type].store(pool, std::memory_order_release);
    return pool;
}

VKMemoryAllocation VKPooledMemoryAllocator::Allocate(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
    VkDeviceSize size, uint32_t memoryTypeIndex, VkDeviceSize alignment)
{
    if (memoryTypeIndex >= kMaxMemoryTypes)
        return VKMemoryAllocation{};
    // Nothing bigger or more aligned than a block can live in one; such a request must not
    // shape the pool either, since the first request fixes the pool's smallest block.
    if (size > m_BlockSize || alignment > m_BlockSize)
        return GetDefaultMemoryAllocator().Allocate(device, properties, size, memoryTypeIndex, alignment);
    Pool* pool = GetPool(device, properties, memoryTypeIndex, alignment);
    // A null sub-allocator leaves blockBytes at 0, so this test also guards the division below.
    // With a smallest block of 256, a request aligned to 4096 goes dedicated, since a small piece
    // could start at offset 256.
    if (pool->buddy == nullptr || alignment > pool->buddy->GetMinBlock())
        return GetDefaultMemoryAllocator().Allocate(device, properties, size, memoryTypeIndex, alignment);
    const uint32_t handle = pool->buddy->Allocate(size);
    if (handle == 0)
        return GetDefaultMemoryAllocator().Allocate(device, properties, size, memoryTypeIndex, alignment);
    const uint32_t offset = BuddyAllocator::GetOffset(handle);
    // Offsets run through all the blocks as one range: with blocks of 65536 bytes, offset 66560 is
    // byte 1024 of block 1.
    const uint32_t blockIndex = offset / pool->blockBytes;
    const uint32_t inBlock = offset % pool->blockBytes;
    VKMemoryAllocation* block = pool->published[blockIndex].load(std::memory_order_acquire);
    if (block == nullptr)
    {
        MutexAutoLock lock(pool->mutex);
        // Another thread may have made the block while this one waited. Making it again would
        // overwrite the record and lose the first memory.
        block = pool->published[blockIndex].load(std::memory_order_acquire);
        if (block == nullptr)
        {
            pool->blocks[blockIndex] =
                GetDefaultMemoryAllocator().Allocate(device, properties, pool->blockBytes, memoryTypeIndex, 0);
            if (pool->blocks[blockIndex].memory != VK_NULL_HANDLE)
            {
                block = &pool->blocks[blockIndex];
                // Stored with release order after the record is filled, so a thread that loads the
                // pointer sees a complete record. A failed attempt stores nothing, which leaves
                // the block open for another try.
                pool->published[blockIndex].store(block, std::memory_order_release);
            }
        }
    }
    if (block == nullptr)
    {
        // The block's memory could not be made: give the space back and try on its own.
        pool->buddy->Free(handle);
        return GetDefaultMemoryAllocator().Allocate(device, properties, size, memoryTypeIndex, alignment);
    }
    VKMemoryAllocation result;
    result.memory = block->memory;
    result.offset = inBlock;
    result.size = pool->buddy->GetBlockSize(handle);
    result.mapped = block->mapped != nullptr ? static_cast<uint8_t*>(block->mapped) + inBlock : nullptr;
    result.propertyFlags = block->propertyFlags;
    result.memoryTypeIndex = memoryTypeIndex;
    result.handle = handle;
    return result;
}

void VKPooledMemoryAllocator::Free(VkDevice device, const VKMemoryAllocation& allocation)
{
    if (allocation.handle == 0)
    {
        GetDefaultMemoryAllocator().Free(device, allocation);
        return;
    }
    if (allocation.memoryTypeIndex >= kMaxMemoryTypes)
        return;
    Pool* pool = m_Pools[allocation.memoryTypeIndex].load(std::memory_order_acquire);
    // Only the range goes back. The block stays allocated and mapped for later requests until the
    // destructor runs, so freeing pooled pieces returns no memory to the driver.
    if (pool != nullptr && pool->buddy != nullptr)
        pool->buddy->Free(allocation.handle);
}

int32_t FindMemoryType(const VkPhysicalDeviceMemoryProperties& properties, uint32_t typeBits, uint32_t required)
{
    // The bound of 32 keeps the shift within the width of typeBits. Flags are compared with the
    // whole of the required set, so a type that is host-visible but not coherent is passed over
    // when both are asked for.
    for (uint32_t i = 0; i < 32 && i < properties.memoryTypeCount; ++i)
        if ((typeBits & (1u << i)) && (properties.memoryTypes[i].propertyFlags & required) == required)
            return static_cast<int32_t>(i);
    return -1;
}

namespace
{
// Memory of a type with the flags for what the requirements allow, or the empty record.
VKMemoryAllocation AllocateForRequirements(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
    VKMemoryAllocator& allocator, const VkMemoryRequirements& requirements, uint32_t requiredFlags)
{
    const int32_t type = FindMemoryType(properties, requirements.memoryTypeBits, requiredFlags);
    if (type < 0)
        return VKMemoryAllocation{};
    // The alignment matters for pooled pieces, whose offset in the block must be a multiple of it
    // for the bind to be valid.
    VKMemoryAllocation allocation = allocator.Allocate(device, properties, requirements.size, type, requirements.alignment);
    return allocation.memory != VK_NULL_HANDLE ? allocation : VKMemoryAllocation{};
}
} // namespace

// Vulkan binds a buffer to memory once, so call this once per buffer. Free the result through the
// same allocator, since a pooled handle means nothing to another one.
VKMemoryAllocation AllocateBufferMemory(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
    VKMemoryAllocator& allocator, VkBuffer buffer, uint32_t requiredFlags)
{
    if (buffer == VK_NULL_HANDLE)
        return VKMemoryAllocation{};
    VkMemoryRequirements requirements = {};
    vkGetBufferMemoryRequirements(device, buffer, &requirements);
    VKMemoryAllocation allocation = AllocateForRequirements(device, properties, allocator, requirements, requiredFlags);
    if (allocation.memory != VK_NULL_HANDLE)
        vkBindBufferMemory(device, buffer, allocation.memory, allocation.offset);
    return allocation;
}

VKMemoryAllocation AllocateImageMemory(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
    VKMemoryAllocator& allocator, VkImage image, uint32_t requiredFlags)
{
    if (image == VK_NULL_HANDLE)
        return VKMemoryAllocation{};
    VkMemoryRequirements requirements = {};
    vkGetImageMemoryRequirements(device, image, &requirements);
    VKMemoryAllocation allocation = AllocateForRequirements(device, properties, allocator, requirements, requiredFlags);
    // The offset places the image inside a block it may share with other pooled pieces; for
    // dedicated memory it is 0.
    if (allocation.memory != VK_NULL_HANDLE)
        vkBindImageMemory(device, image, allocation.memory, allocation.offset);
    return allocation;
}

VkMappedMemoryRange MakeMappedRange(const VKMemoryAllocation& allocation)
{
    VkMappedMemoryRange range = {};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    range.memory = allocation.memory;
    range.offset = allocation.offset;
    range.size = allocation.size;
    return range;
}

VkMappedMemoryRange MakeMappedRange(const VKMemoryAllocation& allocation, VkDeviceSize offset, VkDeviceSize size)
{
    VkMappedMemoryRange range = MakeMappedRange(allocation);
    range.offset = allocation.offset + offset;
    // VK_WHOLE_SIZE is turned into a real length because Vulkan would take it as the end of the
    // memory object, which for a pooled piece is the end of the shared block. For a piece at 1024
    // of size 4096, offset 512 with VK_WHOLE_SIZE gives start 1536 and length 3584.
    range.size = size == VK_WHOLE_SIZE ? allocation.size - offset : size;
    return range;
}

void FlushMappedRange(VkDevice device, const VKMemoryAllocation& allocation, VkDeviceSize offset, VkDeviceSize size)
{
    // Nothing is rounded here: the caller picks an offset and size that meet Vulkan's non-coherent
    // atom rules.
    const VkMappedMemoryRange range = MakeMappedRange(allocation, offset, size);
    vkFlushMappedMemoryRanges(device, 1, &range);
}

// Makes device writes visible to host reads on memory that is not coherent. Call it after the
// device work has finished and before reading through the mapped pointer.
void InvalidateMappedRange(VkDevice device, const VKMemoryAllocation& allocation, VkDeviceSize offset, VkDeviceSize size)
{
    const VkMappedMemoryRange range = MakeMappedRange(allocation, offset, size);
    vkInvalidateMappedMemoryRanges(device, 1, &range);
}
