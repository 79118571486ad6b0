/*
 * Routes barrier, copy, clear and render-pass calls either to immediate Vulkan commands or to
 * aligned records in a growable byte block, depending on the mode and on whether a handle is live.
 * Begin reuses or allocates a handle, End closes it and writes it to the stream, and Reset
 * recycles the used handles and empties the stream. Buffer barriers on a primary also gather stage
 * and access bits, which the next directly recorded render pass or End turns into one global
 * barrier. Stream readers must follow the same field order and alignments as the append calls.
 */
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"

#include <cstring>

#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"

namespace
{
constexpr uint64_t kCommandStreamFirstCapacity = 1024;
constexpr uint64_t kCommandStreamMinimumGrowth = 1024;

// The alignment must be a power of two, since the mask relies on it. Offset 13 with alignment 8
// gives (13 + 7) & ~7 = 16, and an aligned offset such as 16 stays 16.
uint64_t AlignCommandStreamOffset(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}
} // namespace

VKCommandBuffer::VKCommandBuffer(VkDevice device, uint32_t queueFamilyIndex)
    : m_Device(device)
    , m_QueueFamilyIndex(queueFamilyIndex)
    , m_FreePrimary(kMemGfxDevice)
    , m_FreeSecondary(kMemGfxDevice)
    , m_UsedPrimary(kMemGfxDevice)
    , m_UsedSecondary(kMemGfxDevice)
    , m_Recorded(kMemGfxDevice, kCommandStreamFirstCapacity, kCommandStreamMinimumGrowth)
{
    m_Recorded.SetUsed(0);
    CreatePool();
}

VKCommandBuffer::~VKCommandBuffer()
{
    // Destroying the pool also frees the command buffers allocated from it, so the lists need no
    // cleanup. The GPU must have finished with them by now.
    if (m_Pool != VK_NULL_HANDLE)
        vkDestroyCommandPool(m_Device, m_Pool, nullptr);
}

void VKCommandBuffer::CreatePool()
{
    VkCommandPoolCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // No pool flags are set, so a handle cannot be reset on its own. Used handles therefore wait
    // in the used lists until Reset resets the whole pool.
    info.queueFamilyIndex = m_QueueFamilyIndex;
    vkCreateCommandPool(m_Device, &info, nullptr, &m_Pool);
}

VkResult VKCommandBuffer::Begin(int32_t mode, VkRenderPass renderPass, VkFramebuffer framebuffer, uint32_t subpass)
{
    m_Mode = mode;
    const bool primary = mode == kVKCommandBufferPrimary;
    dynamic_array<VkCommandBuffer>& freeList = primary ? m_FreePrimary : m_FreeSecondary;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    if (!freeList.empty())
    {
        commandBuffer = freeList.back();
        freeList.pop_back();
    }
    else
    {
        VkCommandBufferAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate.commandPool = m_Pool;
        allocate.level = primary ? VK_COMMAND_BUFFER_LEVEL_PRIMARY : VK_COMMAND_BUFFER_LEVEL_SECONDARY;
        allocate.commandBufferCount = 1;
        vkAllocateCommandBuffers(m_Device, &allocate, &commandBuffer);
    }
    (primary ? m_UsedPrimary : m_UsedSecondary).push_back(commandBuffer);
    m_CommandBuffer = commandBuffer;
    // A new recording starts with nothing bound, so a bind remembered from the previous handle
    // must not suppress one here.
    ForgetBoundState();

    VkCommandBufferInheritanceInfo inheritance = {};
    inheritance.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_INHERITANCE_INFO;
    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (!primary)
    {
        // Both handles are needed to continue a render pass. Otherwise the secondary begins for
        // work outside a pass, still with an inheritance structure because Vulkan requires one for
        // every secondary.
        if (renderPass != VK_NULL_HANDLE && framebuffer != VK_NULL_HANDLE)
        {
            inheritance.renderPass = renderPass;
            inheritance.framebuffer = framebuffer;
            inheritance.subpass = subpass;
            begin.flags |= VK_COMMAND_BUFFER_USAGE_RENDER_PASS_CONTINUE_BIT;
        }
        begin.pInheritanceInfo = &inheritance;
    }
    // Stored for a primary too: given a non-null render pass here, BufferBarrier would return
    // early as if that pass were already open.
    m_CurrentRenderPass = renderPass;
    m_CurrentFramebuffer = framebuffer;
    return vkBeginCommandBuffer(commandBuffer, &begin);
}

VkCommandBuffer VKCommandBuffer::End()
{
    // Must precede vkEndCommandBuffer, because the barrier is recorded into this same handle.
    FlushPendingBarrier();
    const VkCommandBuffer commandBuffer = m_CommandBuffer;
    vkEndCommandBuffer(commandBuffer);
    // Written in direct modes as well, so their streams also carry the handle. If the id lands at
    // offset 56 it ends at 60, and the handle starts at 64.
    AppendId(kVKCmdEndCommandBuffer);
    AppendValue(commandBuffer, 8);
    m_NoRenderPassYet = true;
    // m_Mode keeps its value, but without a handle RecordsDirectly is false, so copies, clears and
    // barriers issued before the next Begin go to the stream.
    m_CommandBuffer = VK_NULL_HANDLE;
    ForgetBoundState();
    return commandBuffer;
}

// The caller must know that the GPU is done with this pool's command buffers. The fence value is
// only stored; nothing here waits on it.
void VKCommandBuffer::Reset(uint64_t fenceValue)
{
    if (GetVulkanCapabilities().recreateCommandPools)
    {
        // Every handle of the old pool dies with it, the free ones too.
        vkDestroyCommandPool(m_Device, m_Pool, nullptr);
        m_Pool = VK_NULL_HANDLE;
        m_FreePrimary.clear();
        m_FreeSecondary.clear();
        CreatePool();
    }
    else
    {
        // The reset puts the command buffers back in their initial state but keeps them allocated,
        // which is what lets the used handles return to the free lists.
        vkResetCommandPool(m_Device, m_Pool, 0);
        for (VkCommandBuffer commandBuffer : m_UsedPrimary)
            m_FreePrimary.push_back(commandBuffer);
        for (VkCommandBuffer commandBuffer : m_UsedSecondary)
            m_FreeSecondary.push_back(commandBuffer);
    }
    m_FenceValue = fenceValue;
    // Has to follow the loops that copy from these lists. When the pool was re-created, the used
    // handles are simply dropped, as they no longer exist.
    m_UsedPrimary.clear();
    m_UsedSecondary.clear();
    m_Recorded.SetUsed(0);
    m_NoRenderPassYet = true;
    m_CurrentRenderPass = VK_NULL_HANDLE;
    m_CurrentFramebuffer = VK_NULL_HANDLE;
    m_Mode = kVKCommandBufferIdle;
    m_RenderPassOpenInStream = false;
    m_CommandBuffer = VK_NULL_HANDLE;
}

// Render-pass commands test for the primary mode instead, because Vulkan does not allow them in a
// secondary; a direct secondary therefore still sends those to the stream.
bool VKCommandBuffer::RecordsDirectly() const
{
    return m_CommandBuffer != VK_NULL_HANDLE &&
        (m_Mode == kVKCommandBufferPrimary || m_Mode == kVKCommandBufferSecondaryDirect);
}

void VKCommandBuffer::FlushPendingBarrier()
{
    if (m_PendingStages == 0)
        return;
    VkMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    // The destination side of the gathered buffer barriers becomes the source side here, which
    // chains all later graphics stages behind them.
    barrier.srcAccessMask = m_PendingAccess;
    barrier.dstAccessMask = VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    vkCmdPipelineBarrier(m_CommandBuffer, m_PendingStages, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, 0, 1, &barrier, 0,
        nullptr, 0, nullptr);
    m_PendingStages = 0;
    m_PendingAccess = 0;
}

// Reserves aligned space and returns where to write. The alignment applies to the offset from the
// start of the stream, and the data pointer is read after Grow so that a moved block is handled.
// If growth fails, the used size stays as it was and the result is null.
uint8_t* VKCommandBuffer::Append(uint64_t alignment, uint64_t size)
{
    const uint64_t offset = AlignCommandStreamOffset(m_Recorded.GetUsed(), alignment);
    const uint64_t end = offset + size;
    if (end > m_Recorded.GetCapacity() && !m_Recorded.Grow(m_Recorded.GetUsed(), end))
        return nullptr;
    m_Recorded.SetUsed(end);
    return m_Recorded.GetData() + offset;
}

void VKCommandBuffer::AppendId(uint32_t id)
{
    AppendValue(id, 4);
}

template <typename T>
void VKCommandBuffer::AppendValue(const T& value, uint64_t alignment)
{
    AppendBytes(&value, sizeof(T), alignment);
}

// An empty array still advances the stream to its alignment. In CopyBuffer with no regions, the
// count ends at 28 and the used size becomes 32, so a reader must align even when there is nothing
// to read.
void VKCommandBuffer::AppendBytes(const void* data, uint64_t size, uint64_t alignment)
{
    uint8_t* target = Append(alignment, size);
    if (target != nullptr && size > 0)
        std::memcpy(target, data, size);
}

// For a depth-stencil clear starting at offset 0, the image is at 8, the layout at 16, the 8-byte
// value at 20, the count at 28 and the ranges at 32. A color value takes 16 bytes, which moves the
// count to 36 and the ranges to 40.
void VKCommandBuffer::AppendClearImage(uint32_t id, VkImage image, VkImageLayout layout, const void* value,
    uint64_t valueSize, uint32_t rangeCount, const VkImageSubresourceRange* ranges)
{
    AppendId(id);
    AppendValue(image, 8);
    AppendValue(layout, 4);
    AppendBytes(value, valueSize, 4);
    AppendValue(rangeCount, 4);
    AppendBytes(ranges, uint64_t(rangeCount) * sizeof(VkImageSubresourceRange), 4);
}

// From offset 0 the source is at 8, its layout at 16, the destination at 24, its layout at 32, the
// count at 36 and the regions at 40. The regions consist of 32-bit fields, so alignment 4 is
// enough; regionSize must be the size of the actual region structure.
void VKCommandBuffer::AppendImageToImage(uint32_t id, VkImage source, VkImageLayout sourceLayout, VkImage destination,
    VkImageLayout destinationLayout, uint32_t regionCount, const void* regions, uint64_t regionSize)
{
    AppendId(id);
    AppendValue(source, 8);
    AppendValue(sourceLayout, 4);
    AppendValue(destination, 8);
    AppendValue(destinationLayout, 4);
    AppendValue(regionCount, 4);
    AppendBytes(regions, uint64_t(regionCount) * regionSize, 4);
}

// Resets just the fields that rule out a match: no known vertex bindings, an index type that no
// real bind uses, and a push size of 0. The other remembered values may stay stale.
void VKCommandBuffer::ForgetBoundState()
{
    m_BoundVertexMask = 0;
    m_BoundIndexBuffer = VK_NULL_HANDLE;
    m_BoundIndexType = VK_INDEX_TYPE_MAX_ENUM;
    m_PushedSize = 0;
}

void VKCommandBuffer::BindVertexBuffers(uint32_t first, uint32_t count, const VkBuffer* buffers, const VkDeviceSize* offsets)
{
    if (count == 0)
        return;
    // The second test catches 32-bit wraparound of the sum. With first 6 and count 4 the end is
    // 10, so the call is made and bindings 6 and 7 become unknown.
    if (first + count > kBoundVertexBindings || first + count < first)
    {
        // Past what is tracked: bound as asked, and those bindings count as unknown.
        vkCmdBindVertexBuffers(m_CommandBuffer, first, count, buffers, offsets);
        for (uint32_t binding = first; binding < kBoundVertexBindings; ++binding)
            m_BoundVertexMask &= ~(1u << binding);
        return;
    }
    // One bit per binding: first 2 and count 3 give (8 - 1) << 2 = 0b11100. The count is at most 8
    // here, so the shift stays within 32 bits.
    const uint32_t bits = ((1u << count) - 1u) << first;
    // The mask is checked before the arrays, since they may still hold values from before
    // ForgetBoundState. One differing binding makes the whole range be bound again.
    bool same = (m_BoundVertexMask & bits) == bits;
    for (uint32_t i = 0; i < count && same; ++i)
        same = m_BoundVertexBuffers[first + i] == buffers[i] && m_BoundVertexOffsets[first + i] == offsets[i];
    if (same)
        return;
    vkCmdBindVertexBuffers(m_CommandBuffer, first, count, buffers, offsets);
    for (uint32_t i = 0; i < count; ++i)
    {
        m_BoundVertexBuffers[first + i] = buffers[i];
        m_BoundVertexOffsets[first + i] = offsets[i];
    }
    m_BoundVertexMask |= bits;
}

void VKCommandBuffer::BindIndexBuffer(VkBuffer buffer, VkDeviceSize offset, VkIndexType type)
{
    if (buffer == m_BoundIndexBuffer && offset == m_BoundIndexOffset && type == m_BoundIndexType)
        return;
    vkCmdBindIndexBuffer(m_CommandBuffer, buffer, offset, type);
    m_BoundIndexBuffer = buffer;
    m_BoundIndexOffset = offset;
    m_BoundIndexType = type;
}

void VKCommandBuffer::PushConstants(VkPipelineLayout layout, VkShaderStageFlags stages, uint32_t offset, uint32_t size, const void* data)
{
    if (size == 0)
        return;
    const bool kept = offset == 0 && size <= kPushedConstantBytes;
    if (kept && size == m_PushedSize && layout == m_PushedLayout && stages == m_PushedStages &&
        std::memcmp(m_PushedBytes, data, size) == 0)
        return;
    vkCmdPushConstants(m_CommandBuffer, layout, stages, offset, size, data);
    if (!kept)
    {
        // This push may have overwritten part of the remembered bytes. Size 0 can never match,
        // because empty pushes return at the top.
        m_PushedSize = 0;
        return;
    }
    std::memcpy(m_PushedBytes, data, size);
    m_PushedSize = size;
    m_PushedLayout = layout;
    m_PushedStages = stages;
}

void VKCommandBuffer::BeginRenderPass(const VkRenderPassBeginInfo& beginInfo, VkSubpassContents contents)
{
    ForgetBoundState();
    if (m_Mode == kVKCommandBufferPrimary && m_CommandBuffer != VK_NULL_HANDLE)
    {
        // Has to come before the pass begins, since a general memory barrier like this one does
        // not belong inside a render pass.
        FlushPendingBarrier();
        vkCmdBeginRenderPass(m_CommandBuffer, &beginInfo, contents);
    }
    else
    {
        AppendId(kVKCmdBeginRenderPass);
        // The structure is copied as it is, so its pClearValues still holds the caller's address.
        // The values themselves follow the structure, and a reader should take them from there.
        AppendValue(beginInfo, 8);
        AppendBytes(beginInfo.pClearValues, uint64_t(beginInfo.clearValueCount) * sizeof(VkClearValue), 4);
        m_RenderPassOpenInStream = true;
    }
    m_NoRenderPassYet = false;
    m_CurrentRenderPass = beginInfo.renderPass;
    m_CurrentFramebuffer = beginInfo.framebuffer;
}

void VKCommandBuffer::EndRenderPass(VkRenderPass renderPass, VkRenderPass continuedRenderPass)
{
    ForgetBoundState();
    if (m_Mode == kVKCommandBufferPrimary && m_CommandBuffer != VK_NULL_HANDLE)
        vkCmdEndRenderPass(m_CommandBuffer);
    else
    {
        AppendId(kVKCmdEndRenderPass);
        AppendValue(renderPass, 8);
        // Used by the stream record alone; the direct path ignores both parameters.
        AppendValue(continuedRenderPass, 8);
        m_RenderPassOpenInStream = false;
    }
    // Clearing this lets BufferBarrier record on a primary again.
    m_CurrentRenderPass = VK_NULL_HANDLE;
    m_CurrentFramebuffer = VK_NULL_HANDLE;
}

void VKCommandBuffer::NextSubpass(VkSubpassContents contents)
{
    ForgetBoundState();
    if (m_Mode == kVKCommandBufferPrimary && m_CommandBuffer != VK_NULL_HANDLE)
        vkCmdNextSubpass(m_CommandBuffer, contents);
    else
        AppendId(kVKCmdNextSubpass);
}

void VKCommandBuffer::ImageBarrier(VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages, uint32_t count,
    const VkImageMemoryBarrier* barriers)
{
    // Unlike BufferBarrier, this neither checks for an open render pass nor adds to the pending
    // bits.
    if (RecordsDirectly())
    {
        vkCmdPipelineBarrier(m_CommandBuffer, srcStages, dstStages, 0, 0, nullptr, 0, nullptr, count, barriers);
        return;
    }
    AppendId(kVKCmdImageBarrier);
    AppendValue(srcStages, 4);
    AppendValue(dstStages, 4);
    AppendValue(count, 4);
    AppendBytes(barriers, uint64_t(count) * sizeof(VkImageMemoryBarrier), 8);
}

void VKCommandBuffer::BufferBarrier(VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages, uint32_t count,
    const VkBufferMemoryBarrier* barriers)
{
    if (m_Mode == kVKCommandBufferPrimary && m_CommandBuffer != VK_NULL_HANDLE)
    {
        // Not allowed inside a render pass; outside one, the next render pass or the end makes
        // every destination wait with one global barrier.
        if (m_CurrentRenderPass != VK_NULL_HANDLE)
            return;
        vkCmdPipelineBarrier(m_CommandBuffer, srcStages, dstStages, 0, 0, nullptr, count, barriers, 0, nullptr);
        // Bits add up over several calls until the flush: one barrier towards the transfer stage
        // and one towards compute leave both stage bits set.
        m_PendingStages |= dstStages;
        for (uint32_t i = 0; i < count; ++i)
            m_PendingAccess |= barriers[i].dstAccessMask;
        return;
    }
    // The primary case has returned above, so this is true just for a direct secondary, which adds
    // nothing to the pending bits.
    if (RecordsDirectly())
    {
        vkCmdPipelineBarrier(m_CommandBuffer, srcStages, dstStages, 0, 0, nullptr, count, barriers, 0, nullptr);
        return;
    }
    AppendId(kVKCmdBufferBarrier);
    AppendValue(srcStages, 4);
    AppendValue(dstStages, 4);
    AppendValue(count, 4);
    AppendBytes(barriers, uint64_t(count) * sizeof(VkBufferMemoryBarrier), 8);
}

void VKCommandBuffer::ClearDepthStencilImage(VkImage image, VkImageLayout layout, const VkClearDepthStencilValue& value,
    uint32_t rangeCount, const VkImageSubresourceRange* ranges)
{
    if (RecordsDirectly())
    {
        vkCmdClearDepthStencilImage(m_CommandBuffer, image, layout, &value, rangeCount, ranges);
        return;
    }
    AppendClearImage(kVKCmdClearDepthStencilImage, image, layout, &value, sizeof(VkClearDepthStencilValue), rangeCount, ranges);
}

void VKCommandBuffer::ClearColorImage(VkImage image, VkImageLayout layout, const VkClearColorValue& value,
    uint32_t rangeCount, const VkImageSubresourceRange* ranges)
{
    if (RecordsDirectly())
    {
        vkCmdClearColorImage(m_CommandBuffer, image, layout, &value, rangeCount, ranges);
        return;
    }
    AppendClearImage(kVKCmdClearColorImage, image, layout, &value, sizeof(VkClearColorValue), rangeCount, ranges);
}

void VKCommandBuffer::CopyBuffer(VkBuffer source, VkBuffer destination, uint32_t regionCount, const VkBufferCopy* regions)
{
    if (RecordsDirectly())
    {
        vkCmdCopyBuffer(m_CommandBuffer, source, destination, regionCount, regions);
        return;
    }
    // Starting at offset 0, the source is at 8, the destination at 16, the count at 24 and the
    // regions at 32 after 4 bytes of padding. One 24-byte region ends the record at 56.
    AppendId(kVKCmdCopyBuffer);
    AppendValue(source, 8);
    AppendValue(destination, 8);
    AppendValue(regionCount, 4);
    AppendBytes(regions, uint64_t(regionCount) * sizeof(VkBufferCopy), 8);
}

void VKCommandBuffer::CopyImage(VkImage source, VkImageLayout sourceLayout, VkImage destination,
    VkImageLayout destinationLayout, uint32_t regionCount, const VkImageCopy* regions)
{
    if (RecordsDirectly())
    {
        vkCmdCopyImage(m_CommandBuffer, source, sourceLayout, destination, destinationLayout, regionCount, regions);
        return;
    }
    AppendImageToImage(kVKCmdCopyImage, source, sourceLayout, destination, destinationLayout, regionCount, regions,
        sizeof(VkImageCopy));
}

void VKCommandBuffer::CopyBufferToImage(VkBuffer source, VkImage destination, VkImageLayout destinationLayout,
    uint32_t regionCount, const VkBufferImageCopy* regions)
{
    if (RecordsDirectly())
    {
        vkCmdCopyBufferToImage(m_CommandBuffer, source, destination, destinationLayout, regionCount, regions);
        return;
    }
    AppendId(kVKCmdCopyBufferToImage);
    AppendValue(source, 8);
    AppendValue(destination, 8);
    AppendValue(destinationLayout, 4);
    AppendValue(regionCount, 4);
    // These regions begin with a 64-bit buffer offset, hence alignment 8 rather than the 4 used
    // for image-to-image regions.
    AppendBytes(regions, uint64_t(regionCount) * sizeof(VkBufferImageCopy), 8);
}

void VKCommandBuffer::CopyImageToBuffer(VkImage source, VkImageLayout sourceLayout, VkBuffer destination,
    uint32_t regionCount, const VkBufferImageCopy* regions)
{
    if (RecordsDirectly())
    {
        vkCmdCopyImageToBuffer(m_CommandBuffer, source, sourceLayout, destination, regionCount, regions);
        return;
    }
    // The layout follows the source image here, so the order differs from CopyBufferToImage: from
    // offset 0 the destination is at 24, the count at 32 and the regions at 40.
    AppendId(kVKCmdCopyImageToBuffer);
    AppendValue(source, 8);
    AppendValue(sourceLayout, 4);
    AppendValue(destination, 8);
    AppendValue(regionCount, 4);
    AppendBytes(regions, uint64_t(regionCount) * sizeof(VkBufferImageCopy), 8);
}

void VKCommandBuffer::BlitImage(VkImage source, VkImageLayout sourceLayout, VkImage destination,
    VkImageLayout destinationLayout, uint32_t regionCount, const VkImageBlit* regions, VkFilter filter)
{
    if (RecordsDirectly())
    {
        vkCmdBlitImage(m_CommandBuffer, source, sourceLayout, destination, destinationLayout, regionCount, regions, filter);
        return;
    }
    AppendImageToImage(kVKCmdBlitImage, source, sourceLayout, destination, destinationLayout, regionCount, regions,
        sizeof(VkImageBlit));
    // The filter sits behind the regions because the shared layout ends with them. With one
    // 80-byte region in a record starting at 0, it is at offset 120, and a reader must step over
    // the regions to reach it.
    AppendValue(filter, 4);
}

void VKCommandBuffer::ResolveImage(VkImage source, VkImageLayout sourceLayout, VkImage destination,
    VkImageLayout destinationLayout, uint32_t regionCount, const VkImageResolve* regions)
{
    if (RecordsDirectly())
    {
        vkCmdResolveImage(m_CommandBuffer, source, sourceLayout, destination, destinationLayout, regionCount, regions);
        return;
    }
    AppendImageToImage(kVKCmdResolveImage, source, sourceLayout, destination, destinationLayout, regionCount, regions,
        sizeof(VkImageResolve));
}

void VKCommandBuffer::BeginDebugLabel(const VKDebugLabel& label)
{
    // Labels exist only as stream records; a direct recording gets no label command at all.
    if (RecordsDirectly())
        return;
    AppendId(kVKCmdBeginDebugLabel);
    AppendValue(label, 8);
}

void VKCommandBuffer::EndDebugLabel()
{
    if (RecordsDirectly())
        return;
    AppendId(kVKCmdEndDebugLabel);
}

void VKCommandBuffer::WriteTimestamp(VkPipelineStageFlagBits stage, VkQueryPool pool, uint32_t query)
{
    if (RecordsDirectly())
    {
        vkCmdWriteTimestamp(m_CommandBuffer, stage, pool, query);
        return;
    }
    AppendId(kVKCmdWriteTimestamp);
    AppendValue(stage, 4);
    AppendValue(pool, 8);
    AppendValue(query, 4);
}

void VKCommandBuffer::CopyQueryResults(VkQueryPool pool, uint32_t queryCount, VkBuffer destination)
{
    if (RecordsDirectly())
    {
        // Each result is a 64-bit value followed by a 64-bit availability word, hence the stride
        // of 16: query 3 lands at byte 48. No wait flag is given, so the availability word tells
        // whether a value is ready.
        vkCmdCopyQueryPoolResults(m_CommandBuffer, pool, 0, queryCount, destination, 0, 16,
            VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
        // Must stay after the copy, since resetting discards the results. It makes the queries
        // ready to be written again.
        vkCmdResetQueryPool(m_CommandBuffer, pool, 0, queryCount);
        return;
    }
    // The record holds neither the stride, the result flags nor the reset, only the three
    // arguments.
    AppendId(kVKCmdCopyQueryResults);
    AppendValue(pool, 8);
    AppendValue(queryCount, 4);
    AppendValue(destination, 8);
}
