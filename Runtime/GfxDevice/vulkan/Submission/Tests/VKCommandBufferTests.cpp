/*
 * Drives VKCommandBuffer on a live device and checks it from two sides: the bytes it appends to
 * its own stream, read back at fixed offsets, and the calls that reach Vulkan. The calls are seen
 * by spy functions that note them in namespace globals and then pass them on, so a test that
 * counts sets its counter to zero first. A test creates the ScopedVulkanEntry for an entry before
 * pointing that entry at a spy. Commands go between Begin and End; Reset then takes a fence value,
 * empties the stream and makes the ended handles available again. Only the copy test submits work,
 * the others look at recording alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationFixture.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKFence.h"

namespace
{
// What the last vkCmdPipelineBarrier and vkBeginCommandBuffer were given.
struct SeenPipelineBarrier
{
    VkPipelineStageFlags src = 0;
    VkPipelineStageFlags dst = 0;
    uint32_t memoryCount = 0;
    // Holds the first memory barrier of the call and stays zeroed when there was none, so
    // memoryCount has to be checked before these masks mean anything.
    VkMemoryBarrier memory = {};
    uint32_t bufferCount = 0;
};
SeenPipelineBarrier g_LastBarrier;
int g_BarrierCalls = 0;
VKAPI_ATTR void VKAPI_CALL SeePipelineBarrier(VkCommandBuffer commandBuffer, VkPipelineStageFlags src, VkPipelineStageFlags dst,
    VkDependencyFlags flags, uint32_t memoryCount, const VkMemoryBarrier* memory, uint32_t bufferCount,
    const VkBufferMemoryBarrier* buffers, uint32_t imageCount, const VkImageMemoryBarrier* images)
{
    ++g_BarrierCalls;
    // The memory pointer may be null when the count is 0, so element 0 is read only behind the
    // count check. The whole struct is replaced on each call, which leaves nothing over from an
    // earlier barrier.
    g_LastBarrier = {src, dst, memoryCount, memoryCount > 0 ? memory[0] : VkMemoryBarrier{}, bufferCount};
    // The call still goes through with its arguments unchanged, so the real command buffer holds
    // the barrier.
    ScopedVulkanEntry<vkCmdPipelineBarrier>::Original()(commandBuffer, src, dst, flags, memoryCount, memory, bufferCount,
        buffers, imageCount, images);
}

VkCommandBufferUsageFlags g_BeginFlags = 0;
VkCommandBufferInheritanceInfo g_Inheritance = {};
// Kept apart from the copy below it, because a begin without inheritance and one with an all-zero
// inheritance leave the same bytes in g_Inheritance.
bool g_HadInheritance = false;
VKAPI_ATTR VkResult VKAPI_CALL SeeBeginCommandBuffer(VkCommandBuffer commandBuffer, const VkCommandBufferBeginInfo* info)
{
    g_BeginFlags = info->flags;
    g_HadInheritance = info->pInheritanceInfo != nullptr;
    // Copied by value because the caller's struct need not outlive the call. A begin without
    // inheritance clears the copy, so values from an earlier begin can't satisfy a later check.
    g_Inheritance = g_HadInheritance ? *info->pInheritanceInfo : VkCommandBufferInheritanceInfo{};
    return ScopedVulkanEntry<vkBeginCommandBuffer>::Original()(commandBuffer, info);
}

// Copies the bytes out instead of casting the pointer, since a field may lie at an offset that T's
// alignment does not allow, and a cast would break aliasing rules too. T must be trivially
// copyable, and offset + sizeof(T) must stay within the recorded size, as nothing here checks it.
template <typename T>
T StreamValueAt(const VKCommandBuffer& commandBuffer, uint64_t offset)
{
    T value;
    std::memcpy(&value, commandBuffer.GetRecordedData() + offset, sizeof(T));
    return value;
}

// A host-visible buffer bound to its own memory.
struct HostVisibleTestBuffer
{
    VkDevice device = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;

    // Creates the buffer, finds a memory type for it, then allocates, binds and maps, in that
    // order: the memory requirements exist only once the buffer does. The mapping lasts as long as
    // the object, so tests read and write through mapped directly.
    HostVisibleTestBuffer(VkDevice owner, VkDeviceSize size) : device(owner)
    {
        VkBufferCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        info.size = size;
        info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT |
            VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
        vkCreateBuffer(device, &info, nullptr, &buffer);
        VkMemoryRequirements requirements = {};
        vkGetBufferMemoryRequirements(device, buffer, &requirements);
        const VkPhysicalDeviceMemoryProperties& memoryProperties = GetVulkanCapabilities().memoryProperties;
        uint32_t type = 0;
        // Coherent memory lets the CPU write and read through mapped without flush or invalidate
        // calls.
        const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        for (uint32_t i = 0; i < memoryProperties.memoryTypeCount; ++i)
        {
            // Bit i of memoryTypeBits says whether the buffer may live in type i. With bits 0b1010
            // only types 1 and 3 are looked at, and the first of them that has both wanted flags
            // is taken; a type with just one of the flags is passed over.
            if ((requirements.memoryTypeBits & (1u << i)) && (memoryProperties.memoryTypes[i].propertyFlags & wanted) == wanted)
            {
                type = i;
                break;
            }
        }
        VkMemoryAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        // The required size can be larger than the size asked for, because of alignment, so the
        // allocation uses the requirement and not the constructor's argument.
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = type;
        vkAllocateMemory(device, &allocate, nullptr, &memory);
        vkBindBufferMemory(device, buffer, memory, 0);
        vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &mapped);
    }
    ~HostVisibleTestBuffer()
    {
        // The buffer goes before the memory it is bound to. Any submitted work that uses the
        // buffer must have finished by now, which the copy test ensures by waiting on its fence.
        vkUnmapMemory(device, memory);
        vkDestroyBuffer(device, buffer, nullptr);
        vkFreeMemory(device, memory, nullptr);
    }
};

// Gives each test a fresh command buffer plus the smallest render pass and framebuffer that can be
// begun, so that streams, free handles and tracked binds never carry over from one test to the
// next.
class VKCommandBufferTest : public VulkanValidationTest
{
protected:
    void SetUp() override
    {
        VulkanValidationTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so the failure has to be
        // asked for here before Device() is used.
        if (HasFatalFailure())
            return;
        m_CommandBuffer = std::make_unique<VKCommandBuffer>(Device(), Context().queueFamilyIndex);
        // A render pass without attachments and its 1x1 framebuffer.
        VkSubpassDescription subpass = {};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        VkRenderPassCreateInfo pass = {};
        pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        pass.subpassCount = 1;
        pass.pSubpasses = &subpass;
        ASSERT_EQ(vkCreateRenderPass(Device(), &pass, nullptr, &m_RenderPass), VK_SUCCESS);
        VkFramebufferCreateInfo framebuffer = {};
        framebuffer.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        framebuffer.renderPass = m_RenderPass;
        framebuffer.width = 1;
        framebuffer.height = 1;
        framebuffer.layers = 1;
        ASSERT_EQ(vkCreateFramebuffer(Device(), &framebuffer, nullptr, &m_Framebuffer), VK_SUCCESS);
    }

    void TearDown() override
    {
        // The command buffer was built on the fixture's device, so it is released before the base
        // class tears down.
        m_CommandBuffer.reset();
        // The null checks cover a SetUp that stopped early, where one or both of these handles
        // were never created.
        if (m_Framebuffer != VK_NULL_HANDLE)
            vkDestroyFramebuffer(Device(), m_Framebuffer, nullptr);
        if (m_RenderPass != VK_NULL_HANDLE)
            vkDestroyRenderPass(Device(), m_RenderPass, nullptr);
        VulkanValidationTest::TearDown();
    }

    // Covers the whole 1x1 framebuffer and leaves the clear values at count 0 with a null pointer.
    // Tests that need clear values add them to their own copy.
    VkRenderPassBeginInfo BeginInfo() const
    {
        VkRenderPassBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        begin.renderPass = m_RenderPass;
        begin.framebuffer = m_Framebuffer;
        begin.renderArea.extent = {1, 1};
        return begin;
    }

    // Makes a transfer's writes visible to vertex fetching over the whole buffer, from offset 0.
    // Both queue families are ignored, so no ownership transfer takes place.
    static VkBufferMemoryBarrier VertexReadBarrier(VkBuffer buffer)
    {
        VkBufferMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = buffer;
        barrier.size = VK_WHOLE_SIZE;
        return barrier;
    }

    std::unique_ptr<VKCommandBuffer> m_CommandBuffer;
    VkRenderPass m_RenderPass = VK_NULL_HANDLE;
    VkFramebuffer m_Framebuffer = VK_NULL_HANDLE;
};
} // namespace

// Walks one stream from start to end and computes every offset by hand. Each record opens with a
// 4-byte id, and its fields follow at their natural alignment, so an 8-byte handle after the id
// lands 8 bytes into the record. A change to a record's layout moves all later offsets in this
// test.
TEST_F(VKCommandBufferTest, RecordedCommandsLieInTheStreamAtTheirAlignedOffsets)
{
    VKCommandBuffer& cb = *m_CommandBuffer;
    ScopedVulkanEntry<vkBeginCommandBuffer> begin;
    vkBeginCommandBuffer = &SeeBeginCommandBuffer;
    ASSERT_EQ(cb.Begin(kVKCommandBufferSecondaryRecorded, m_RenderPass, m_Framebuffer, 0), VK_SUCCESS);
    // 3 is one-time submit (1) plus render pass continue (2). The second flag is expected because
    // both a render pass and a framebuffer were given.
    EXPECT_EQ(g_BeginFlags, 3u);
    EXPECT_EQ(g_Inheritance.renderPass, m_RenderPass);
    EXPECT_EQ(g_Inheritance.framebuffer, m_Framebuffer);

    const VkRenderPassBeginInfo info = BeginInfo();
    cb.BeginRenderPass(info, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
    EXPECT_EQ(cb.GetRecordedSize(), 72u) << "id, padding, the 64-byte begin info, no clear values";
    EXPECT_TRUE(cb.IsRenderPassOpenInStream());
    EXPECT_FALSE(cb.HasNoRenderPassYet());
    EXPECT_EQ(cb.GetCurrentRenderPass(), m_RenderPass);
    EXPECT_EQ(StreamValueAt<uint32_t>(cb, 0), uint32_t(kVKCmdBeginRenderPass));
    // The 4-byte id at 0 is followed by 4 bytes of padding, since the begin info holds 8-byte
    // members. It therefore starts at 8 and ends at 72, where the next record begins.
    EXPECT_EQ(StreamValueAt<VkRenderPassBeginInfo>(cb, 8).framebuffer, m_Framebuffer);

    // A made-up handle is enough, because in this mode EndRenderPass only stores its two
    // arguments. Being different from m_RenderPass, it shows that the two are kept in the right
    // order.
    const VkRenderPass continued = reinterpret_cast<VkRenderPass>(uintptr_t(0x77));
    cb.EndRenderPass(m_RenderPass, continued);
    EXPECT_FALSE(cb.IsRenderPassOpenInStream());
    EXPECT_EQ(cb.GetCurrentRenderPass(), VK_NULL_HANDLE);
    EXPECT_EQ(StreamValueAt<uint32_t>(cb, 72), uint32_t(kVKCmdEndRenderPass));
    EXPECT_EQ(StreamValueAt<VkRenderPass>(cb, 80), m_RenderPass);
    EXPECT_EQ(StreamValueAt<VkRenderPass>(cb, 88), continued);

    // In mode 1 even transfers are only stored; the handles are never used here.
    const VkBufferCopy regions[2] = {{1, 2, 3}, {4, 5, 6}};
    const VkBuffer source = reinterpret_cast<VkBuffer>(uintptr_t(0x51));
    const VkBuffer destination = reinterpret_cast<VkBuffer>(uintptr_t(0x52));
    // The record starts at 96: id, source at 104, destination at 112, region count at 120. The
    // regions need 8-byte alignment and start at 128 with 24 bytes each, so the second is at 152
    // and the record ends at 176.
    cb.CopyBuffer(source, destination, 2, regions);
    EXPECT_EQ(StreamValueAt<uint32_t>(cb, 96), uint32_t(kVKCmdCopyBuffer));
    EXPECT_EQ(StreamValueAt<VkBuffer>(cb, 104), source);
    EXPECT_EQ(StreamValueAt<VkBuffer>(cb, 112), destination);
    EXPECT_EQ(StreamValueAt<uint32_t>(cb, 120), 2u);
    EXPECT_EQ(StreamValueAt<VkBufferCopy>(cb, 152).size, 6u);
    EXPECT_EQ(cb.GetRecordedSize(), 176u);

    VkClearValue clears[2] = {};
    clears[1].color.float32[0] = 0.5f;
    VkRenderPassBeginInfo withClears = info;
    withClears.clearValueCount = 2;
    withClears.pClearValues = clears;
    cb.BeginRenderPass(withClears, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
    // The clear values follow the begin info in the same record, 16 bytes each. The begin info
    // ends at 176 + 72 = 248, the second clear value is at 264, and the next record starts at 280.
    EXPECT_EQ(cb.GetRecordedSize(), 176u + 72u + 32u);
    EXPECT_EQ(StreamValueAt<VkClearValue>(cb, 176 + 72 + 16).color.float32[0], 0.5f);
    cb.NextSubpass();
    EXPECT_EQ(StreamValueAt<uint32_t>(cb, 280), uint32_t(kVKCmdNextSubpass));
    cb.EndRenderPass(m_RenderPass, m_RenderPass);

    // The end-render-pass record closes with an 8-byte handle, so this size is a multiple of 8
    // whatever the subpass record before it took. The 16 bytes expected for the end record rely on
    // that.
    const uint64_t before = cb.GetRecordedSize();
    // Has to be read before End, which hands the handle out and leaves GetCommandBuffer null.
    const VkCommandBuffer handle = cb.GetCommandBuffer();
    EXPECT_EQ(cb.End(), handle);
    EXPECT_EQ(cb.GetRecordedSize(), before + 16u) << "record 0 at a multiple of 8 takes 16 bytes";
    EXPECT_EQ(StreamValueAt<uint32_t>(cb, before), uint32_t(kVKCmdEndCommandBuffer));
    EXPECT_EQ(StreamValueAt<VkCommandBuffer>(cb, before + 8), handle);
    EXPECT_EQ(cb.GetCommandBuffer(), VK_NULL_HANDLE);
    // End keeps the mode, so a caller can still tell how the finished stream was recorded; it goes
    // back to idle only with Reset.
    EXPECT_EQ(cb.GetMode(), kVKCommandBufferSecondaryRecorded);

    cb.Reset(42);
    EXPECT_EQ(cb.GetRecordedSize(), 0u);
    EXPECT_EQ(cb.GetFenceValue(), 42u);
    EXPECT_EQ(cb.GetMode(), kVKCommandBufferIdle);
}

// Without a framebuffer the render pass and subpass passed to Begin are ignored: neither
// m_RenderPass nor subpass 3 may reach Vulkan. The flags drop from 3 to 1, which is one-time
// submit without render pass continue. The inheritance struct is still passed, because Vulkan
// requires one for any secondary.
TEST_F(VKCommandBufferTest, ARenderPassWithoutAFramebufferBeginsASecondaryWithoutInheritance)
{
    ScopedVulkanEntry<vkBeginCommandBuffer> begin;
    vkBeginCommandBuffer = &SeeBeginCommandBuffer;
    ASSERT_EQ(m_CommandBuffer->Begin(kVKCommandBufferSecondaryRecorded, m_RenderPass, VK_NULL_HANDLE, 3), VK_SUCCESS);
    EXPECT_EQ(g_BeginFlags, 1u);
    // Must hold before the next two checks count for anything: the spy clears its copy when no
    // inheritance was passed, and a cleared copy would also show a null render pass and subpass 0.
    ASSERT_TRUE(g_HadInheritance);
    EXPECT_EQ(g_Inheritance.renderPass, VK_NULL_HANDLE);
    EXPECT_EQ(g_Inheritance.subpass, 0u);
    m_CommandBuffer->End();
    ASSERT_EQ(m_CommandBuffer->Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0), VK_SUCCESS);
    EXPECT_FALSE(g_HadInheritance) << "a primary carries no inheritance";
    m_CommandBuffer->End();
    m_CommandBuffer->Reset(1);
}

// Follows one barrier through all three modes with a running call total: 1 direct and 2 global in
// the first primary, 3 and 4 in the second, 5 in the direct secondary, and still 5 after the
// recorded one.
TEST_F(VKCommandBufferTest, BufferBarriersAreDroppedInADirectRenderPassAndGatheredIntoOneGlobalBarrierOutsideIt)
{
    HostVisibleTestBuffer buffer(Device(), 256);
    const VkBufferMemoryBarrier barrier = VertexReadBarrier(buffer.buffer);
    VKCommandBuffer& cb = *m_CommandBuffer;
    ScopedVulkanEntry<vkCmdPipelineBarrier> barriers;
    vkCmdPipelineBarrier = &SeePipelineBarrier;
    g_BarrierCalls = 0;

    // Mode 0: recorded directly outside a render pass, flushed as one global barrier before the next.
    ASSERT_EQ(cb.Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0), VK_SUCCESS);
    // Goes to Vulkan at once, and its destination side is also remembered for the global barrier
    // to come.
    cb.BufferBarrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, 1, &barrier);
    EXPECT_EQ(g_BarrierCalls, 1);
    EXPECT_EQ(g_LastBarrier.bufferCount, 1u);
    cb.BeginRenderPass(BeginInfo(), VK_SUBPASS_CONTENTS_INLINE);
    EXPECT_EQ(g_BarrierCalls, 2);
    // The global barrier continues from where the gathered ones ended: their destination stage and
    // access, vertex input and attribute read, become its source.
    EXPECT_EQ(g_LastBarrier.src, VkPipelineStageFlags(VK_PIPELINE_STAGE_VERTEX_INPUT_BIT));
    EXPECT_EQ(g_LastBarrier.dst, VkPipelineStageFlags(VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT));
    ASSERT_EQ(g_LastBarrier.memoryCount, 1u);
    EXPECT_EQ(g_LastBarrier.memory.srcAccessMask, VkAccessFlags(VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT));
    // 0x61 is 0x40 + 0x20 + 0x01: shader write, shader read and indirect command read.
    EXPECT_EQ(g_LastBarrier.memory.dstAccessMask, 0x61u);
    EXPECT_EQ(g_LastBarrier.bufferCount, 0u);
    // Dropped altogether: it is neither sent nor remembered. Had it been remembered, End would
    // have flushed it and the total below would be 3.
    cb.BufferBarrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, 1, &barrier);
    EXPECT_EQ(g_BarrierCalls, 2) << "dropped inside the render pass";
    cb.EndRenderPass(VK_NULL_HANDLE, VK_NULL_HANDLE);
    cb.End();
    EXPECT_EQ(g_BarrierCalls, 2) << "nothing pending, no global barrier at the end";
    EXPECT_EQ(cb.GetRecordedSize(), 16u) << "only the end record, in mode 0 too";

    // A barrier outside any render pass is flushed at the end.
    ASSERT_EQ(cb.Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0), VK_SUCCESS);
    cb.BufferBarrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, 1, &barrier);
    cb.End();
    // Two more than before: the barrier itself as the third call and the global one that End sends
    // as the fourth.
    EXPECT_EQ(g_BarrierCalls, 4);
    EXPECT_EQ(g_LastBarrier.dst, VkPipelineStageFlags(VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT));

    // Mode 2 records it directly with no global barrier; mode 1 stores it as record 5.
    ASSERT_EQ(cb.Begin(kVKCommandBufferSecondaryDirect, VK_NULL_HANDLE, VK_NULL_HANDLE, 0), VK_SUCCESS);
    cb.BufferBarrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, 1, &barrier);
    cb.End();
    EXPECT_EQ(g_BarrierCalls, 5);
    EXPECT_EQ(g_LastBarrier.bufferCount, 1u);
    ASSERT_EQ(cb.Begin(kVKCommandBufferSecondaryRecorded, VK_NULL_HANDLE, VK_NULL_HANDLE, 0), VK_SUCCESS);
    // Read from the buffer and not taken as 0, because no Reset has run since the first Begin and
    // earlier end records may still be in the stream.
    const uint64_t start = cb.GetRecordedSize();
    cb.BufferBarrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, 1, &barrier);
    cb.End();
    EXPECT_EQ(g_BarrierCalls, 5);
    EXPECT_EQ(StreamValueAt<uint32_t>(cb, start), uint32_t(kVKCmdBufferBarrier));
    EXPECT_EQ(StreamValueAt<uint32_t>(cb, start + 4), uint32_t(VK_PIPELINE_STAGE_TRANSFER_BIT));
    // The record packs four 4-byte fields, id, source stage, destination stage and count, which
    // puts the first barrier at 16 without padding.
    EXPECT_EQ(StreamValueAt<uint32_t>(cb, start + 12), 1u);
    EXPECT_EQ(StreamValueAt<VkBufferMemoryBarrier>(cb, start + 16).buffer, buffer.buffer);
    // Comes before the test buffer is destroyed at the end of the scope, so no handle that
    // recorded the buffer is still in use by then.
    cb.Reset(1);
}

// Tells reuse from allocation by comparing the handles End returns and by counting
// vkAllocateCommandBuffers. A handle becomes free only with Reset, and a free handle can serve
// only a begin of its own level, since Vulkan fixes the level at allocation.
TEST_F(VKCommandBufferTest, EachLevelReusesOnlyItsOwnHandlesAndARecreatedPoolAllocatesAnew)
{
    VKCommandBuffer& cb = *m_CommandBuffer;
    // No spy is needed here, as the entry counts its calls itself.
    ScopedVulkanEntry<vkAllocateCommandBuffers> allocations;
    cb.Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    const VkCommandBuffer primary = cb.End();
    cb.Reset(1);
    // A secondary begun after the primary went back to the pool must not get the primary's handle.
    cb.Begin(kVKCommandBufferSecondaryDirect, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    const VkCommandBuffer secondary = cb.End();
    EXPECT_NE(secondary, primary);
    EXPECT_EQ(allocations.Calls(), 2);
    cb.Reset(2);
    cb.Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    EXPECT_EQ(cb.End(), primary);
    // The handle was first used by a direct secondary and now serves a recorded one: both modes
    // are the same Vulkan level and share their free handles.
    cb.Begin(kVKCommandBufferSecondaryRecorded, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    EXPECT_EQ(cb.End(), secondary);
    EXPECT_EQ(allocations.Calls(), 2) << "both reused";
    cb.Reset(3);

    VKCapabilityOverrides overrides;
    // The override takes effect at the next Reset and not at the next Begin, so the primary begun
    // below still comes from the old pool's free handles.
    overrides.recreateCommandPools = 1;
    ScopedVulkanCapabilityOverrides recreate(overrides);
    // Counting starts after the first pool has been in use, so the 1 expected below is the
    // re-creation alone.
    ScopedVulkanEntry<vkCreateCommandPool> pools;
    cb.Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    cb.End();
    EXPECT_EQ(allocations.Calls(), 2) << "the free list of the old pool still serves once";
    cb.Reset(4);
    EXPECT_EQ(pools.Calls(), 1);
    cb.Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    cb.End();
    EXPECT_EQ(allocations.Calls(), 3) << "a recreated pool allocates a new command buffer";
    cb.Begin(kVKCommandBufferSecondaryRecorded, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    cb.End();
    EXPECT_EQ(allocations.Calls(), 4) << "the secondary freed before the re-creation died with the old pool";
    cb.Reset(5);
}

// Takes a recorded copy all the way through submission and checks the bytes, with the command
// buffer's fence value tied to a fence from VKFence.
TEST_F(VKCommandBufferTest, ADirectCopySubmittedWithAPoolFenceArrives)
{
    HostVisibleTestBuffer source(Device(), 64);
    HostVisibleTestBuffer destination(Device(), 64);
    for (int i = 0; i < 64; ++i)
        static_cast<uint8_t*>(source.mapped)[i] = static_cast<uint8_t>(i * 3);
    std::memset(destination.mapped, 0, 64);

    uint64_t next = VKFence::Initialize(Device(), 3);
    VKCommandBuffer& cb = *m_CommandBuffer;
    // Stamps the command buffer with the count of the submission that will carry it. This has to
    // happen before Begin, as Reset also empties the stream, and before Acquire, which is handed a
    // pointer to next.
    cb.Reset(next);
    ASSERT_EQ(cb.Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0), VK_SUCCESS);
    // Source offset 8, destination offset 16, 32 bytes. The three differ so that swapped fields
    // would show up in the result.
    const VkBufferCopy region = {8, 16, 32};
    cb.CopyBuffer(source.buffer, destination.buffer, 1, &region);
    const VkCommandBuffer recorded = cb.End();
    const VkFence fence = VKFence::Acquire(Device(), &next);
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &recorded;
    ASSERT_EQ(vkQueueSubmit(Context().graphicsQueue, 1, &submit, fence), VK_SUCCESS);
    ASSERT_EQ(vkWaitForFences(Device(), 1, &fence, VK_TRUE, UINT64_MAX), VK_SUCCESS);
    // Runs after the wait, when the fence is known to be signalled, so the completed count read
    // next can include this submission.
    VKFence::Update(Device(), next);
    EXPECT_GE(VKFence::GetCompletedCount(), cb.GetFenceValue());
    for (int i = 0; i < 64; ++i)
    {
        // Destination bytes 16 to 47 come from source bytes 8 to 39. Byte 16 holds 8 * 3 = 24 and
        // byte 47 holds 39 * 3 = 117; everything outside that range must still be 0 from the
        // memset.
        const int expected = i >= 16 && i < 48 ? ((i - 8) * 3) & 0xFF : 0;
        EXPECT_EQ(static_cast<uint8_t*>(destination.mapped)[i], expected) << i;
    }
    // Allowed because the wait has ended the execution: a command buffer must not be reset while
    // the queue may still run it.
    cb.Reset(next);
    VKFence::Shutdown(Device());
}

// Appends one record of each kind in recorded mode and checks its size, its id and the fields
// whose place depends on padding. The handles are made-up numbers, which works because nothing is
// passed on to Vulkan in this mode.
TEST_F(VKCommandBufferTest, EveryRecordedTransferAndQueryCommandKeepsItsFieldAlignment)
{
    VKCommandBuffer& cb = *m_CommandBuffer;
    const VkImage imageA = reinterpret_cast<VkImage>(uintptr_t(0xA1));
    const VkImage imageB = reinterpret_cast<VkImage>(uintptr_t(0xB2));
    const VkBuffer buffer = reinterpret_cast<VkBuffer>(uintptr_t(0xC3));
    const VkQueryPool pool = reinterpret_cast<VkQueryPool>(uintptr_t(0xD4));
    const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    const VkImageCopy copy = {};
    const VkImageBlit blit = {};
    const VkImageResolve resolve = {};
    VkBufferImageCopy bufferImage = {};
    // The marker values here and below sit in the middle or at the end of their structs, so a copy
    // that is shifted or cut short fails to show them.
    bufferImage.bufferRowLength = 77;
    VkImageMemoryBarrier imageBarrier = {};
    imageBarrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    imageBarrier.image = imageB;
    VkClearColorValue color = {};
    color.uint32[3] = 9;
    const VkClearDepthStencilValue depth = {0.25f, 3};
    VKDebugLabel label = {};
    label.bytes[39] = 0x5A;

    struct Expectation
    {
        uint32_t id;
        uint64_t size;  // from the record's start, padding before the next record excluded
    };
    std::vector<Expectation> expected;
    std::vector<uint64_t> starts;
    // Each record is started at a multiple of 8 (a 4-byte end-label record pads where needed), so
    // every field lies at the offset the layout gives from the record's start.
    uint64_t start = 0;
    // Appends one record and checks how far the stream grew. The depth clear shows the padding at
    // work: it starts at 88 and takes 52 bytes, so the stream ends at 140; one end-label record
    // brings it to 144, where the color clear starts. The start is captured by reference, so the
    // checks after each call read relative to the newest record.
    const auto record = [&](uint32_t id, uint64_t size, const auto& append) {
        if (cb.GetRecordedSize() % 8 != 0)
            cb.EndDebugLabel();
        start = cb.GetRecordedSize();
        starts.push_back(start);
        append();
        expected.push_back({id, size});
        EXPECT_EQ(cb.GetRecordedSize() - start, size) << "record " << id;
    };
    ASSERT_EQ(cb.Begin(kVKCommandBufferSecondaryRecorded, VK_NULL_HANDLE, VK_NULL_HANDLE, 0), VK_SUCCESS);
    // Four 4-byte fields come first, then one 72-byte image barrier.
    record(kVKCmdImageBarrier, 16 + 72, [&] { cb.ImageBarrier(1, 2, 1, &imageBarrier); });
    EXPECT_EQ(StreamValueAt<uint32_t>(cb, start + 12), 1u);
    EXPECT_EQ(StreamValueAt<VkImageMemoryBarrier>(cb, start + 16).image, imageB);
    // Id, image at 8, layout at 16, the 8-byte depth-stencil value at 20, count at 28 and the
    // 20-byte range at 32. The value needs only 4-byte alignment, so it follows the layout without
    // a gap.
    record(kVKCmdClearDepthStencilImage, 32 + 20,
        [&] { cb.ClearDepthStencilImage(imageA, VK_IMAGE_LAYOUT_GENERAL, depth, 1, &range); });
    EXPECT_EQ(StreamValueAt<VkImage>(cb, start + 8), imageA);
    EXPECT_EQ(StreamValueAt<VkClearDepthStencilValue>(cb, start + 20).stencil, 3u);
    EXPECT_EQ(StreamValueAt<uint32_t>(cb, start + 28), 1u);
    // The 16-byte color sits at 20, straight after the layout, and pushes the count to 36 and the
    // range to 40.
    record(kVKCmdClearColorImage, 40 + 20, [&] { cb.ClearColorImage(imageA, VK_IMAGE_LAYOUT_GENERAL, color, 1, &range); });
    EXPECT_EQ(StreamValueAt<VkClearColorValue>(cb, start + 20).uint32[3], 9u);
    EXPECT_EQ(StreamValueAt<uint32_t>(cb, start + 36), 1u);
    // Each image is followed by its layout. The 4-byte layout at 16 leaves a gap before the second
    // image at 24, and the count at 36 follows the second layout directly.
    record(kVKCmdCopyImage, 40 + 68, [&] {
        cb.CopyImage(imageA, VK_IMAGE_LAYOUT_GENERAL, imageB, VK_IMAGE_LAYOUT_GENERAL, 1, &copy);
    });
    EXPECT_EQ(StreamValueAt<VkImage>(cb, start + 24), imageB);
    EXPECT_EQ(StreamValueAt<uint32_t>(cb, start + 36), 1u);
    record(kVKCmdCopyBufferToImage, 32 + 56,
        [&] { cb.CopyBufferToImage(buffer, imageA, VK_IMAGE_LAYOUT_GENERAL, 1, &bufferImage); });
    EXPECT_EQ(StreamValueAt<VkImage>(cb, start + 16), imageA);
    EXPECT_EQ(StreamValueAt<VkBufferImageCopy>(cb, start + 32).bufferRowLength, 77u);
    // Unlike the opposite copy, this record pads twice: after the layout to bring the buffer to
    // 24, and after the count at 32 to bring the region, which holds an 8-byte offset, to 40.
    record(kVKCmdCopyImageToBuffer, 40 + 56,
        [&] { cb.CopyImageToBuffer(imageA, VK_IMAGE_LAYOUT_GENERAL, buffer, 1, &bufferImage); });
    EXPECT_EQ(StreamValueAt<VkBuffer>(cb, start + 24), buffer);
    EXPECT_EQ(StreamValueAt<VkBufferImageCopy>(cb, start + 40).bufferRowLength, 77u);
    // The filter comes after the regions, so its place depends on their number: 40 + 1 * 80 = 120
    // here.
    record(kVKCmdBlitImage, 40 + 80 + 4, [&] {
        cb.BlitImage(imageA, VK_IMAGE_LAYOUT_GENERAL, imageB, VK_IMAGE_LAYOUT_GENERAL, 1, &blit, VK_FILTER_LINEAR);
    });
    EXPECT_EQ(StreamValueAt<uint32_t>(cb, start + 120), uint32_t(VK_FILTER_LINEAR));
    record(kVKCmdResolveImage, 40 + 68, [&] {
        cb.ResolveImage(imageA, VK_IMAGE_LAYOUT_GENERAL, imageB, VK_IMAGE_LAYOUT_GENERAL, 1, &resolve);
    });
    record(kVKCmdBeginDebugLabel, 8 + 40, [&] { cb.BeginDebugLabel(label); });
    // The label's bytes begin at 8, so its last one, index 39, is at 47.
    EXPECT_EQ(cb.GetRecordedData()[start + 47], 0x5A);
    record(kVKCmdWriteTimestamp, 20, [&] { cb.WriteTimestamp(VK_PIPELINE_STAGE_TRANSFER_BIT, pool, 5); });
    EXPECT_EQ(StreamValueAt<VkQueryPool>(cb, start + 8), pool);
    EXPECT_EQ(StreamValueAt<uint32_t>(cb, start + 16), 5u);
    // The 4-byte count at 16 leaves a gap before the buffer handle at 24.
    record(kVKCmdCopyQueryResults, 32, [&] { cb.CopyQueryResults(pool, 4, buffer); });
    EXPECT_EQ(StreamValueAt<uint32_t>(cb, start + 16), 4u);
    EXPECT_EQ(StreamValueAt<VkBuffer>(cb, start + 24), buffer);

    // The ids are checked only after the last append, so a record that overwrote an earlier one,
    // or a growing stream that lost its old content, would be noticed. The end-label records used
    // as padding are not in the list.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(StreamValueAt<uint32_t>(cb, starts[i]), expected[i].id) << "record " << i;
    cb.End();
    cb.Reset(1);
}

namespace
{
// Counts the binds that get through to Vulkan; a bind the command buffer leaves out never reaches
// the spies.
int g_VertexBindCalls = 0;
int g_IndexBindCalls = 0;
VKAPI_ATTR void VKAPI_CALL SeeBindVertexBuffers(VkCommandBuffer commandBuffer, uint32_t first, uint32_t count,
    const VkBuffer* buffers, const VkDeviceSize* offsets)
{
    ++g_VertexBindCalls;
    ScopedVulkanEntry<vkCmdBindVertexBuffers>::Original()(commandBuffer, first, count, buffers, offsets);
}
VKAPI_ATTR void VKAPI_CALL SeeBindIndexBuffer(VkCommandBuffer commandBuffer, VkBuffer buffer, VkDeviceSize offset, VkIndexType type)
{
    ++g_IndexBindCalls;
    ScopedVulkanEntry<vkCmdBindIndexBuffer>::Original()(commandBuffer, buffer, offset, type);
}
} // namespace

// Draws of one mesh repeat its binds: those that change nothing are left out, and whatever may have
// changed what the handle has bound (a new handle, a render pass or subpass boundary) binds again.
TEST_F(VKCommandBufferTest, BindsThatRepeatWhatIsBoundAreLeftOutUntilABoundary)
{
    HostVisibleTestBuffer first(Device(), 256);
    HostVisibleTestBuffer second(Device(), 256);
    VKCommandBuffer& cb = *m_CommandBuffer;
    ScopedVulkanEntry<vkCmdBindVertexBuffers> vertexEntry;
    ScopedVulkanEntry<vkCmdBindIndexBuffer> indexEntry;
    vkCmdBindVertexBuffers = &SeeBindVertexBuffers;
    vkCmdBindIndexBuffer = &SeeBindIndexBuffer;
    g_VertexBindCalls = 0;
    g_IndexBindCalls = 0;
    const VkBuffer pair[2] = {first.buffer, second.buffer};
    const VkDeviceSize zeros[2] = {0, 0};
    // Moves only the second binding, so a single changed offset has to be enough for the whole
    // call to be made.
    const VkDeviceSize moved[2] = {0, 64};

    // One row of the table. Fields that an action does not use are filled with neutral values, and
    // the boundary row repeats the totals of the row before it.
    struct Step
    {
        const char* name;
        enum { kVertices, kIndices, kBoundary } action;
        uint32_t firstBinding, count;
        const VkDeviceSize* offsets;
        VkDeviceSize indexOffset;
        VkIndexType indexType;
        int vertexCalls, indexCalls; // totals after the step
    };
    // The order matters, since each row relies on what the earlier ones bound. Bindings 7 and 8
    // reach past what is tracked, so the same call is made both times, as calls 4 and 5. After the
    // boundary, binds equal to the last ones are made again and bring the totals to 6 and 4.
    const Step steps[] = {
        {"the first binds are made", Step::kVertices, 0, 2, zeros, 0, VK_INDEX_TYPE_UINT16, 1, 0},
        {"the first index bind is made", Step::kIndices, 0, 0, nullptr, 0, VK_INDEX_TYPE_UINT16, 1, 1},
        {"the same streams again", Step::kVertices, 0, 2, zeros, 0, VK_INDEX_TYPE_UINT16, 1, 1},
        {"a part of what is bound", Step::kVertices, 1, 1, zeros + 1, 0, VK_INDEX_TYPE_UINT16, 1, 1},
        {"the same index buffer again", Step::kIndices, 0, 0, nullptr, 0, VK_INDEX_TYPE_UINT16, 1, 1},
        {"a moved offset", Step::kVertices, 0, 2, moved, 0, VK_INDEX_TYPE_UINT16, 2, 1},
        {"the moved offset again", Step::kVertices, 0, 2, moved, 0, VK_INDEX_TYPE_UINT16, 2, 1},
        {"a binding never bound", Step::kVertices, 2, 1, zeros, 0, VK_INDEX_TYPE_UINT16, 3, 1},
        {"bindings past those tracked", Step::kVertices, 7, 2, zeros, 0, VK_INDEX_TYPE_UINT16, 4, 1},
        {"past those tracked again", Step::kVertices, 7, 2, zeros, 0, VK_INDEX_TYPE_UINT16, 5, 1},
        {"another index offset", Step::kIndices, 0, 0, nullptr, 32, VK_INDEX_TYPE_UINT16, 5, 2},
        {"another index type", Step::kIndices, 0, 0, nullptr, 32, VK_INDEX_TYPE_UINT32, 5, 3},
        {"a render pass boundary", Step::kBoundary, 0, 0, nullptr, 0, VK_INDEX_TYPE_UINT16, 5, 3},
        {"streams after the boundary", Step::kVertices, 0, 2, moved, 0, VK_INDEX_TYPE_UINT16, 6, 3},
        {"indices after the boundary", Step::kIndices, 0, 0, nullptr, 32, VK_INDEX_TYPE_UINT32, 6, 4},
    };
    ASSERT_EQ(cb.Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0), VK_SUCCESS);
    cb.BeginRenderPass(BeginInfo(), VK_SUBPASS_CONTENTS_INLINE);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        // Binding 1 holds the second buffer, so the row that rebinds only a part must pass that
        // same buffer. Starting at pair[0] would be a real change and the bind would have to be
        // made.
        const VkBuffer* buffers = step.firstBinding == 1 ? pair + 1 : pair;
        switch (step.action)
        {
            case Step::kVertices: cb.BindVertexBuffers(step.firstBinding, step.count, buffers, step.offsets); break;
            case Step::kIndices: cb.BindIndexBuffer(second.buffer, step.indexOffset, step.indexType); break;
            case Step::kBoundary:
                cb.EndRenderPass(VK_NULL_HANDLE, VK_NULL_HANDLE);
                cb.BeginRenderPass(BeginInfo(), VK_SUBPASS_CONTENTS_INLINE);
                break;
        }
        // The totals are compared after every step, so a bind too many or too few is reported
        // under the name of the step that caused it.
        EXPECT_EQ(g_VertexBindCalls, step.vertexCalls);
        EXPECT_EQ(g_IndexBindCalls, step.indexCalls);
    }
    cb.EndRenderPass(VK_NULL_HANDLE, VK_NULL_HANDLE);
    cb.End();

    // A handle begun afresh has nothing bound, whatever the last one had.
    ASSERT_EQ(cb.Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0), VK_SUCCESS);
    cb.BeginRenderPass(BeginInfo(), VK_SUBPASS_CONTENTS_INLINE);
    // The same buffers and offsets as the last binds of the previous handle, so each total rises
    // by one only because nothing is remembered across Begin.
    cb.BindVertexBuffers(0, 2, pair, moved);
    cb.BindIndexBuffer(second.buffer, 32, VK_INDEX_TYPE_UINT32);
    EXPECT_EQ(g_VertexBindCalls, 7);
    EXPECT_EQ(g_IndexBindCalls, 5);
    cb.EndRenderPass(VK_NULL_HANDLE, VK_NULL_HANDLE);
    cb.End();
    cb.Reset(1);
}

namespace
{
int g_PushCalls = 0;
VKAPI_ATTR void VKAPI_CALL SeePushConstants(VkCommandBuffer commandBuffer, VkPipelineLayout layout, VkShaderStageFlags stages,
    uint32_t offset, uint32_t size, const void* data)
{
    ++g_PushCalls;
    ScopedVulkanEntry<vkCmdPushConstants>::Original()(commandBuffer, layout, stages, offset, size, data);
}

// Allows 128 bytes, the size every Vulkan device supports, for both stages the test pushes to. The
// handle starts out null so that the caller's ASSERT_NE can notice a failed creation, and the
// caller has to destroy the layout.
VkPipelineLayout MakePushConstantLayout(VkDevice device)
{
    const VkPushConstantRange range = {VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 128};
    VkPipelineLayoutCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &range;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    vkCreatePipelineLayout(device, &info, nullptr, &layout);
    return layout;
}
} // namespace

// Draws of one material push the same block again and again: a push of the bytes already pushed
// with the same layout is left out, while new bytes (also at the same address), another size, another
// layout, a push from another offset or a render pass boundary push again.
TEST_F(VKCommandBufferTest, PushesThatRepeatTheLastPushAreLeftOutUntilABoundary)
{
    // Both are made from the same range, so the step with another layout shows that the handles
    // are compared and not what they describe.
    const VkPipelineLayout layouts[2] = {MakePushConstantLayout(Device()), MakePushConstantLayout(Device())};
    ASSERT_NE(layouts[0], VK_NULL_HANDLE);
    ASSERT_NE(layouts[1], VK_NULL_HANDLE);
    VKCommandBuffer& cb = *m_CommandBuffer;
    ScopedVulkanEntry<vkCmdPushConstants> pushEntry;
    vkCmdPushConstants = &SeePushConstants;
    g_PushCalls = 0;
    const VkShaderStageFlags stages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    float block[16] = {1, 2, 3, 4};
    // Equal bytes at another address: a push from here has to be recognised as a repeat, which
    // comparing pointers could not do.
    float copy[16] = {1, 2, 3, 4};

    struct Step
    {
        const char* name;
        enum { kPush, kRewrite, kBoundary } action;
        int layout;
        const float* data;
        uint32_t offset, size;
        int pushCalls; // total after the step
    };
    // A push from an offset other than 0 is made each time and also ends the match for offset 0.
    // Pushing 16 bytes at offset 16 from the start of the block writes 2, 2, 3, 4 over bytes 16 to
    // 31, where a push from offset 0 has zeros. Leaving out the next push from 0 would keep those
    // wrong values, so it is made as call 7.
    const Step steps[] = {
        {"the first push is made", Step::kPush, 0, block, 0, 64, 1},
        {"the same bytes again", Step::kPush, 0, block, 0, 64, 1},
        {"the same bytes from another address", Step::kPush, 0, copy, 0, 64, 1},
        {"the block rewritten in place", Step::kRewrite, 0, block, 0, 64, 2},
        {"the rewritten block again", Step::kPush, 0, block, 0, 64, 2},
        {"a shorter push of the same bytes", Step::kPush, 0, block, 0, 32, 3},
        {"another layout", Step::kPush, 1, block, 0, 32, 4},
        {"that layout again", Step::kPush, 1, block, 0, 32, 4},
        {"a push from another offset", Step::kPush, 1, block, 16, 16, 5},
        {"the same push from another offset", Step::kPush, 1, block, 16, 16, 6},
        {"the push from offset 0 after it", Step::kPush, 1, block, 0, 32, 7},
        {"a render pass boundary", Step::kBoundary, 1, block, 0, 32, 7},
        {"the push after the boundary", Step::kPush, 1, block, 0, 32, 8},
    };
    ASSERT_EQ(cb.Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0), VK_SUCCESS);
    cb.BeginRenderPass(BeginInfo(), VK_SUBPASS_CONTENTS_INLINE);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        switch (step.action)
        {
            case Step::kRewrite:
                // Changes the first float from 1 to 2 in place and then falls into the push. The
                // address stays the same, so the change is noticed only if the bytes of the last
                // push were kept and not just its pointer.
                block[0] += 1.0f;
                [[fallthrough]];
            case Step::kPush: cb.PushConstants(layouts[step.layout], stages, step.offset, step.size, step.data); break;
            case Step::kBoundary:
                cb.EndRenderPass(VK_NULL_HANDLE, VK_NULL_HANDLE);
                cb.BeginRenderPass(BeginInfo(), VK_SUBPASS_CONTENTS_INLINE);
                break;
        }
        EXPECT_EQ(g_PushCalls, step.pushCalls);
    }
    cb.EndRenderPass(VK_NULL_HANDLE, VK_NULL_HANDLE);
    cb.End();

    // A handle begun afresh has nothing pushed, whatever the last one had.
    ASSERT_EQ(cb.Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0), VK_SUCCESS);
    // Repeats the last push of the previous handle, this time with no render pass begun in
    // between, and has to be made all the same.
    cb.PushConstants(layouts[1], stages, 0, 32, block);
    EXPECT_EQ(g_PushCalls, 9);
    cb.End();
    cb.Reset(1);
    // The layouts go last, after Reset has taken back the handles that recorded pushes with them.
    // Nothing was submitted, so there is no execution to wait for.
    for (VkPipelineLayout layout : layouts)
        vkDestroyPipelineLayout(Device(), layout, nullptr);
}
