/*
 * Runs VKPooledMemoryAllocator on a validated Vulkan device and checks which requests are cut from
 * shared blocks and which get memory of their own. The fixture picks a host-visible memory type
 * and counts vkAllocateMemory and vkUnmapMemory, so a test can tell from the counts where memory
 * came from. In the returned records a non-zero handle marks a pooled piece and zero a dedicated
 * one. The last tests cover memory bound to a buffer and the arithmetic of mapped ranges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationFixture.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMemoryAllocator.h"

namespace
{
class VKMemoryAllocatorTest : public VulkanValidationTest
{
protected:
    void SetUp() override
    {
        VulkanValidationTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so without this check the
        // lines below would use a device that may not exist.
        if (HasFatalFailure())
            return;
        vkGetPhysicalDeviceMemoryProperties(Context().physicalDevice, &m_Properties);
        // The mask ~0u admits every memory type, so only the host-visible flag limits the choice.
        // A negative result means that no type matched.
        m_HostType = FindMemoryType(m_Properties, ~0u, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        ASSERT_GE(m_HostType, 0);
        // The counting entries are installed after the base has made its device, so the counts the
        // tests compare start from their own requests.
        m_Allocate = std::make_unique<ScopedVulkanEntry<vkAllocateMemory>>();
        m_Unmap = std::make_unique<ScopedVulkanEntry<vkUnmapMemory>>();
    }
    void TearDown() override
    {
        // Both entries go before the base tears down, so its own calls no longer pass through the
        // counters.
        m_Allocate.reset();
        m_Unmap.reset();
        VulkanValidationTest::TearDown();
    }
    static int AllocateCalls() { return ScopedVulkanEntry<vkAllocateMemory>::Calls(); }
    static int UnmapCalls() { return ScopedVulkanEntry<vkUnmapMemory>::Calls(); }

    VkPhysicalDeviceMemoryProperties m_Properties = {};
    int32_t m_HostType = -1;
    std::unique_ptr<ScopedVulkanEntry<vkAllocateMemory>> m_Allocate;
    std::unique_ptr<ScopedVulkanEntry<vkUnmapMemory>> m_Unmap;
};
} // namespace

TEST_F(VKMemoryAllocatorTest, PooledRequestsShareBlockMemoryAndLargeOrOveralignedOnesAreDedicated)
{
    const VkDevice device = Device();
    const auto& properties = m_Properties;
    {
        // The smallest piece is 256 bytes, a block is 0x40000 bytes (256 KiB) and there may be 128
        // blocks. The inner scope ends the pool's life before the final unmap count is read.
        VKPooledMemoryAllocator pool(256, 0x40000, 128);
        // Sizes are rounded up by doubling the smallest piece: 300 does not fit 256, so it takes
        // 512.
        const VKMemoryAllocation small = pool.Allocate(device, properties, 300, m_HostType, 256);
        EXPECT_EQ(AllocateCalls(), 1) << "block 0 is made with the pool";
        ASSERT_NE(small.memory, VK_NULL_HANDLE);
        EXPECT_EQ(small.offset, 0u);
        EXPECT_EQ(small.size, 512u);
        EXPECT_NE(small.handle, 0u);
        EXPECT_NE(small.mapped, nullptr);
        EXPECT_EQ(small.propertyFlags, properties.memoryTypes[m_HostType].propertyFlags);

        const VKMemoryAllocation next = pool.Allocate(device, properties, 256, m_HostType, 16);
        EXPECT_EQ(next.memory, small.memory);
        EXPECT_EQ(next.offset, 512u);
        // The mapped pointers differ by as much as the offsets, so both pieces lie in one mapping
        // of the block.
        EXPECT_EQ(static_cast<uint8_t*>(next.mapped) - static_cast<uint8_t*>(small.mapped), 512);
        EXPECT_EQ(AllocateCalls(), 1);

        // One byte more than a block holds. The dedicated record keeps the exact size, 0x40001,
        // with no rounding.
        const VKMemoryAllocation large = pool.Allocate(device, properties, 0x40001, m_HostType, 256);
        EXPECT_EQ(large.handle, 0u);
        EXPECT_EQ(large.offset, 0u);
        EXPECT_EQ(large.size, 0x40001u);
        EXPECT_NE(large.memory, small.memory);
        const VKMemoryAllocation aligned = pool.Allocate(device, properties, 64, m_HostType, 4096);
        EXPECT_EQ(aligned.handle, 0u) << "an alignment above the smallest block is dedicated";
        // One block plus two dedicated allocations make three.
        EXPECT_EQ(AllocateCalls(), 3);

        // Freed pooled space is reused; its block memory stays.
        pool.Free(device, small);
        const VKMemoryAllocation again = pool.Allocate(device, properties, 300, m_HostType, 256);
        EXPECT_EQ(again.memory, small.memory);
        EXPECT_EQ(again.offset, 0u);
        EXPECT_EQ(AllocateCalls(), 3);
        EXPECT_EQ(UnmapCalls(), 0);

        pool.Free(device, large);
        pool.Free(device, aligned);
        EXPECT_EQ(UnmapCalls(), 2) << "a mapped dedicated allocation is unmapped before it is freed";
        pool.Free(device, again);
        pool.Free(device, next);
    }
    // Two unmaps came from the dedicated allocations, and the third is the pool's single block.
    EXPECT_EQ(UnmapCalls(), 3) << "the pool's block went with the pool";
}

TEST_F(VKMemoryAllocatorTest, AFirstRequestBeyondTheBlockIsDedicatedAndLeavesThePoolSound)
{
    const VkDevice device = Device();
    const auto& properties = m_Properties;
    struct Case
    {
        VkDeviceSize size;
        VkDeviceSize alignment;
    };
    // The first two cases exceed the 256 KiB block by alignment alone (512 KiB and 64 MiB), the
    // third by size alone. The last has a size that fits exactly but an alignment that does not.
    for (const Case& first : {Case{64, 0x80000}, Case{64, 0x4000000}, Case{0x80000, 256}, Case{0x40000, 0x80000}})
    {
        SCOPED_TRACE(first.alignment);
        VKPooledMemoryAllocator pool(256, 0x40000, 128);
        const VKMemoryAllocation dedicated = pool.Allocate(device, properties, first.size, m_HostType, first.alignment);
        ASSERT_NE(dedicated.memory, VK_NULL_HANDLE);
        EXPECT_EQ(dedicated.handle, 0u);
        EXPECT_EQ(dedicated.offset, 0u);
        // An ordinary request follows on the same pool, because the odd first one must not have
        // shaped its blocks: 300 bytes still take 512.
        const VKMemoryAllocation small = pool.Allocate(device, properties, 300, m_HostType, 256);
        ASSERT_NE(small.memory, VK_NULL_HANDLE);
        EXPECT_NE(small.handle, 0u);
        EXPECT_EQ(small.size, 512u) << "the pool keeps its own smallest block";
        EXPECT_LT(small.offset, 0x40000u);
        pool.Free(device, small);
        pool.Free(device, dedicated);
    }
}

TEST_F(VKMemoryAllocatorTest, AFullBlockOpensTheNextAndFailedAllocationsGiveTheEmptyRecord)
{
    const VkDevice device = Device();
    const auto& properties = m_Properties;
    // Only two blocks are allowed, and each request below fills a whole one, so the second has to
    // open the next block at offset 0.
    VKPooledMemoryAllocator pool(256, 0x40000, 2);
    const VKMemoryAllocation first = pool.Allocate(device, properties, 0x40000, m_HostType, 256);
    const VKMemoryAllocation second = pool.Allocate(device, properties, 0x40000, m_HostType, 256);
    EXPECT_NE(first.handle, 0u);
    EXPECT_NE(second.handle, 0u);
    EXPECT_NE(first.memory, second.memory);
    EXPECT_EQ(second.offset, 0u);
    EXPECT_EQ(AllocateCalls(), 2);
    // Both blocks taken: the third goes to the dedicated allocator, which fails here.
    ScopedVulkanEntry<vkAllocateMemory>::Inject(VK_ERROR_OUT_OF_DEVICE_MEMORY);
    const VKMemoryAllocation third = pool.Allocate(device, properties, 0x40000, m_HostType, 256);
    // Failure is reported through the record itself: null memory, size zero and a null mapped
    // pointer.
    EXPECT_EQ(third.memory, VK_NULL_HANDLE);
    EXPECT_EQ(third.size, 0u);
    EXPECT_EQ(third.mapped, nullptr);
    ScopedVulkanEntry<vkAllocateMemory>::StopInjecting();
    pool.Free(device, first);
    pool.Free(device, second);
}

TEST_F(VKMemoryAllocatorTest, APoolWhoseRegionHandlesCannotAddressServesEveryRequestDedicated)
{
    const VkDevice device = Device();
    // The capture starts before the pool is built, so a message logged by the constructor is
    // caught as well.
    LogCapture capture;
    // 512 blocks of 256 KiB: 128 MiB, beyond the 64 MiB a sub-allocation handle's offset holds.
    VKPooledMemoryAllocator pool(256, 0x40000, 512);
    const VKMemoryAllocation first = pool.Allocate(device, m_Properties, 300, m_HostType, 256);
    const VKMemoryAllocation second = pool.Allocate(device, m_Properties, 300, m_HostType, 256);
    EXPECT_TRUE(capture.Contains("BuddyAllocator: a region of 512 blocks of 262144 bytes exceeds"));
    for (const VKMemoryAllocation* allocation : {&first, &second})
    {
        ASSERT_NE(allocation->memory, VK_NULL_HANDLE);
        EXPECT_EQ(allocation->handle, 0u);
        EXPECT_EQ(allocation->offset, 0u);
        // The size stays at 300, where a pooled piece would have been rounded up to 512.
        EXPECT_EQ(allocation->size, 300u);
    }
    EXPECT_NE(first.memory, second.memory);
    EXPECT_EQ(AllocateCalls(), 2) << "no block memory is made for a pool that cannot sub-allocate";
    pool.Free(device, first);
    pool.Free(device, second);
}

TEST_F(VKMemoryAllocatorTest, PoolsWhoseBlockIsNoPowerOfTwoOrBelowTheSmallestKeepEveryAllocationInItsBlock)
{
    const VkDevice device = Device();
    struct Case
    {
        uint32_t smallest;
        uint32_t blockSize;
        uint32_t blockCount;
        VkDeviceSize request;
    };
    // A 3000-byte block is not a power of two and is asked for small pieces and for its full size.
    // In the last case the 1024-byte block is smaller than the 4096-byte smallest piece.
    for (const Case& shape : {Case{256, 3000, 2, 256}, Case{256, 3000, 2, 3000}, Case{4096, 1024, 2, 64}})
    {
        SCOPED_TRACE(shape.blockSize);
        VKPooledMemoryAllocator pool(shape.smallest, shape.blockSize, shape.blockCount);
        std::vector<VKMemoryAllocation> pooled;
        // Two 3000-byte blocks hold at most 23 pieces of 256 bytes, so forty requests run the pool
        // dry and the later ones may come back dedicated.
        for (int i = 0; i < 40; ++i)
        {
            const VKMemoryAllocation allocation = pool.Allocate(device, m_Properties, shape.request, m_HostType, 256);
            ASSERT_NE(allocation.memory, VK_NULL_HANDLE);
            // A dedicated piece has its own memory object and cannot overlap another, so it is
            // freed at once and left out of the checks.
            if (allocation.handle == 0)
            {
                pool.Free(device, allocation);
                continue;
            }
            EXPECT_EQ(allocation.offset % 256, 0u) << "the requested alignment";
            EXPECT_GE(allocation.size, shape.request);
            for (const VKMemoryAllocation& other : pooled)
            {
                // Two pieces in one memory object are disjoint when either starts at or after the
                // other's end: [0, 256) and [256, 512) touch but do not overlap.
                const bool disjoint = other.memory != allocation.memory || allocation.offset >= other.offset + other.size ||
                                      other.offset >= allocation.offset + allocation.size;
                EXPECT_TRUE(disjoint) << allocation.offset << " overlaps " << other.offset;
            }
            // The validation layer checks the range lies in its memory object.
            FlushMappedRange(device, allocation, 0, VK_WHOLE_SIZE);
            pooled.push_back(allocation);
        }
        // Without this the test would pass with nothing checked if every request came back
        // dedicated.
        EXPECT_FALSE(pooled.empty());
        for (const VKMemoryAllocation& allocation : pooled)
            pool.Free(device, allocation);
    }
}

TEST_F(VKMemoryAllocatorTest, BufferMemoryTakesTheLowestFittingTypeAndIsBound)
{
    const VkDevice device = Device();
    VkBufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = 1000;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateBuffer(device, &info, nullptr, &buffer), VK_SUCCESS);
    VkMemoryRequirements requirements = {};
    vkGetBufferMemoryRequirements(device, buffer, &requirements);
    VKPooledMemoryAllocator pool(256, 0x40000, 128);

    EXPECT_EQ(AllocateBufferMemory(device, m_Properties, pool, VK_NULL_HANDLE, 0).memory, VK_NULL_HANDLE);
    // Flags no type has: nothing is allocated.
    EXPECT_EQ(AllocateBufferMemory(device, m_Properties, pool, buffer, 0x80000000u).memory, VK_NULL_HANDLE);
    // Neither a null buffer nor unmatched flags may allocate. The zero also shows that
    // constructing the pool makes no block: the first one comes with the first pooled request.
    EXPECT_EQ(AllocateCalls(), 0);

    const VKMemoryAllocation bound = AllocateBufferMemory(device, m_Properties, pool, buffer, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    ASSERT_NE(bound.memory, VK_NULL_HANDLE);
    EXPECT_EQ(static_cast<int32_t>(bound.memoryTypeIndex),
        FindMemoryType(m_Properties, requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT));
    // The 1000-byte buffer takes the next doubling of 256, which is 1024.
    EXPECT_EQ(bound.size, 1024u);
    std::fill_n(static_cast<uint8_t*>(bound.mapped), 1000, uint8_t{0x5A});
    FlushMappedRange(device, bound, 0, VK_WHOLE_SIZE);
    InvalidateMappedRange(device, bound, 0, VK_WHOLE_SIZE);
    // The buffer goes first, so nothing is bound to the piece any more when the pool gets it back.
    vkDestroyBuffer(device, buffer, nullptr);
    pool.Free(device, bound);
}

TEST(VKMemoryAllocator, MappedRangesAreRelativeToTheAllocation)
{
    VKMemoryAllocation allocation;
    // The handle is an arbitrary marker that the test only compares, so no device is needed.
    allocation.memory = reinterpret_cast<VkDeviceMemory>(uint64_t{0x1234});
    allocation.offset = 4096;
    allocation.size = 1024;
    const VkMappedMemoryRange whole = MakeMappedRange(allocation);
    EXPECT_EQ(whole.sType, VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
    EXPECT_EQ(whole.memory, allocation.memory);
    EXPECT_EQ(whole.offset, 4096u);
    EXPECT_EQ(whole.size, 1024u);
    // VK_WHOLE_SIZE means the rest of the allocation, not of the memory object: 4096 + 256 = 4352,
    // and 1024 - 256 = 768 bytes remain.
    const VkMappedMemoryRange rest = MakeMappedRange(allocation, 256, VK_WHOLE_SIZE);
    EXPECT_EQ(rest.offset, 4352u);
    EXPECT_EQ(rest.size, 768u);
    const VkMappedMemoryRange part = MakeMappedRange(allocation, 64, 128);
    EXPECT_EQ(part.offset, 4160u);
    EXPECT_EQ(part.size, 128u);
}
