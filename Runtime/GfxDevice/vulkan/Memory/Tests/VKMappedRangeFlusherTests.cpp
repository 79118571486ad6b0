/*
 * Swaps the global vkFlushMappedMemoryRanges pointer for a recorder, then checks when
 * VKMappedRangeFlusher calls it and with which offsets. The fixture installs the recorder before
 * each test and puts the saved pointer back after it; the tests read the shared g_FlushCalls list,
 * one entry per call. The tests pass a null device, which the recorder ignores.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/vulkan/Memory/VKMappedRangeFlusher.h"

namespace
{
std::vector<std::vector<VkDeviceSize>> g_FlushCalls;

VKAPI_ATTR VkResult VKAPI_CALL RecordingFlush(VkDevice, uint32_t count, const VkMappedMemoryRange* ranges)
{
    std::vector<VkDeviceSize> offsets;
    for (uint32_t i = 0; i < count; ++i)
        offsets.push_back(ranges[i].offset);
    g_FlushCalls.push_back(offsets);
    return VK_SUCCESS;
}

VkMappedMemoryRange RangeAt(VkDeviceSize offset)
{
    VkMappedMemoryRange range = {};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    range.offset = offset;
    range.size = 64;
    return range;
}

class VKMappedRangeFlusherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list is global and outlives a test, so leftovers would break the exact call counts.
        g_FlushCalls.clear();
        m_Real = vkFlushMappedMemoryRanges;
        vkFlushMappedMemoryRanges = &RecordingFlush;
    }
    void TearDown() override { vkFlushMappedMemoryRanges = m_Real; }
    PFN_vkFlushMappedMemoryRanges m_Real = nullptr;
};

// Direct mode never calls into its allocators, so a marker stands in for one.
VKScratchBufferAllocator* MarkerAllocator()
{
    static int marker;
    return reinterpret_cast<VKScratchBufferAllocator*>(&marker);
}
} // namespace

TEST_F(VKMappedRangeFlusherTest, WithoutAllocatorsNothingIsKeptOrFlushed)
{
    VKMappedRangeFlusher flusher(0, VK_NULL_HANDLE);
    flusher.Register(nullptr);
    EXPECT_FALSE(flusher.HasAllocators());
    flusher.AddRange(RangeAt(0));
    flusher.Flush();
    flusher.Reset();
    EXPECT_TRUE(g_FlushCalls.empty());
}

TEST_F(VKMappedRangeFlusherTest, DirectModeFlushesPendingRangesInOneCallAndThenEmpties)
{
    VKMappedRangeFlusher flusher(0, VK_NULL_HANDLE);
    flusher.Register(MarkerAllocator());
    EXPECT_TRUE(flusher.HasAllocators());
    flusher.AddRange(RangeAt(0));
    flusher.AddRange(RangeAt(128));
    flusher.Flush();
    // The second Flush finds nothing pending and must not call Vulkan at all, so the recorded
    // count stays at one.
    flusher.Flush();
    ASSERT_EQ(g_FlushCalls.size(), 1u);
    EXPECT_EQ(g_FlushCalls[0], (std::vector<VkDeviceSize>{0, 128}));
}
