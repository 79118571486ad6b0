#pragma once
// One command pool and the command buffers recorded from it between two resets. Records straight
// into a primary (mode 0), straight into a secondary (mode 2, render-pass commands go to the
// stream), or into its own byte stream that the task executor replays later (mode 1). Draw, bind
// and dynamic-state commands are recorded by the device into GetCommandBuffer() itself. One thread
// at a time; the stream is read by the executor only after End.
//
//     VKCommandBuffer cb(device, family);
//     cb.Begin(kVKCommandBufferSecondaryRecorded, renderPass, framebuffer, 0);
//     cb.CopyBuffer(src, dst, 1, &region);   // record 8 in the stream
//     cb.End();                              // record 0 with the handle
//     ... replay the stream ...
//     cb.Reset(fenceValue);
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/GrowableBlock.h"

enum VKCommandBufferMode : int32_t
{
    kVKCommandBufferPrimary = 0,
    kVKCommandBufferSecondaryRecorded = 1,
    kVKCommandBufferSecondaryDirect = 2,
    kVKCommandBufferIdle = 3,
};

/// Ids of the records of the stream.
enum VKRecordedCommand : uint32_t
{
    kVKCmdEndCommandBuffer = 0,
    kVKCmdBeginRenderPass = 1,
    kVKCmdEndRenderPass = 2,
    kVKCmdNextSubpass = 3,
    kVKCmdImageBarrier = 4,
    kVKCmdBufferBarrier = 5,
    kVKCmdClearDepthStencilImage = 6,
    kVKCmdClearColorImage = 7,
    kVKCmdCopyBuffer = 8,
    kVKCmdCopyImage = 9,
    kVKCmdCopyBufferToImage = 10,
    kVKCmdCopyImageToBuffer = 11,
    kVKCmdBlitImage = 12,
    kVKCmdResolveImage = 13,
    kVKCmdBeginDebugLabel = 14,
    kVKCmdEndDebugLabel = 15,
    kVKCmdWriteTimestamp = 16,
    kVKCmdCopyQueryResults = 17,
};

/// The 40-byte debug-label record; only ever stored.
struct VKDebugLabel
{
    uint8_t bytes[40];
};

class VKCommandBuffer
{
public:
    VKCommandBuffer(VkDevice device, uint32_t queueFamilyIndex);
    ~VKCommandBuffer();
    VKCommandBuffer(const VKCommandBuffer&) = delete;
    VKCommandBuffer& operator=(const VKCommandBuffer&) = delete;

    /// Takes a command buffer of the mode's level and begins it; the result of vkBeginCommandBuffer.
    VkResult Begin(int32_t mode, VkRenderPass renderPass, VkFramebuffer framebuffer, uint32_t subpass);
    /// Flushes the pending barrier, ends the command buffer, appends record 0; the handle.
    VkCommandBuffer End();
    /// Resets (or re-creates) the pool and empties the stream; the new work completes with `fenceValue`.
    void Reset(uint64_t fenceValue);

    void BeginRenderPass(const VkRenderPassBeginInfo& beginInfo, VkSubpassContents contents);
    void EndRenderPass(VkRenderPass renderPass, VkRenderPass continuedRenderPass);
    /// The contents of the next subpass: a pass begun inline goes on inline (direct recording
    /// only; the stream's passes always take secondaries).
    void NextSubpass(VkSubpassContents contents = VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
    void ImageBarrier(VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages, uint32_t count,
        const VkImageMemoryBarrier* barriers);
    void BufferBarrier(VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages, uint32_t count,
        const VkBufferMemoryBarrier* barriers);
    void ClearDepthStencilImage(VkImage image, VkImageLayout layout, const VkClearDepthStencilValue& value,
        uint32_t rangeCount, const VkImageSubresourceRange* ranges);
    void ClearColorImage(VkImage image, VkImageLayout layout, const VkClearColorValue& value, uint32_t rangeCount,
        const VkImageSubresourceRange* ranges);
    void CopyBuffer(VkBuffer source, VkBuffer destination, uint32_t regionCount, const VkBufferCopy* regions);
    void CopyImage(VkImage source, VkImageLayout sourceLayout, VkImage destination, VkImageLayout destinationLayout,
        uint32_t regionCount, const VkImageCopy* regions);
    void CopyBufferToImage(VkBuffer source, VkImage destination, VkImageLayout destinationLayout, uint32_t regionCount,
        const VkBufferImageCopy* regions);
    void CopyImageToBuffer(VkImage source, VkImageLayout sourceLayout, VkBuffer destination, uint32_t regionCount,
        const VkBufferImageCopy* regions);
    void BlitImage(VkImage source, VkImageLayout sourceLayout, VkImage destination, VkImageLayout destinationLayout,
        uint32_t regionCount, const VkImageBlit* regions, VkFilter filter);
    void ResolveImage(VkImage source, VkImageLayout sourceLayout, VkImage destination, VkImageLayout destinationLayout,
        uint32_t regionCount, const VkImageResolve* regions);
    /// Binds vertex buffers from binding `first` on, straight into GetCommandBuffer(), and leaves
    /// out the call when exactly these buffers at these offsets are bound there already. What was
    /// bound is forgotten at Begin and at every render pass or subpass boundary, so a skipped bind
    /// always falls between draws of one subpass recorded into one handle.
    void BindVertexBuffers(uint32_t first, uint32_t count, const VkBuffer* buffers, const VkDeviceSize* offsets);
    /// The same for the index buffer.
    void BindIndexBuffer(VkBuffer buffer, VkDeviceSize offset, VkIndexType type);
    /// Pushes constants, leaving out the call when the last push since the same boundaries was
    /// these bytes from offset 0 with the same layout and stages. The bytes are compared, not
    /// their address: a block rewritten in place is pushed again. A push from another offset or
    /// longer than what is kept is always made and forgets the last.
    void PushConstants(VkPipelineLayout layout, VkShaderStageFlags stages, uint32_t offset, uint32_t size, const void* data);
    void BeginDebugLabel(const VKDebugLabel& label);
    void EndDebugLabel();
    void WriteTimestamp(VkPipelineStageFlagBits stage, VkQueryPool pool, uint32_t query);
    void CopyQueryResults(VkQueryPool pool, uint32_t queryCount, VkBuffer destination);

    VkCommandBuffer GetCommandBuffer() const { return m_CommandBuffer; }
    int32_t GetMode() const { return m_Mode; }
    const uint8_t* GetRecordedData() const { return m_Recorded.GetData(); }
    uint64_t GetRecordedSize() const { return m_Recorded.GetUsed(); }
    uint64_t GetFenceValue() const { return m_FenceValue; }
    VkRenderPass GetCurrentRenderPass() const { return m_CurrentRenderPass; }
    VkFramebuffer GetCurrentFramebuffer() const { return m_CurrentFramebuffer; }
    VkCommandPool GetCommandPool() const { return m_Pool; }
    bool IsRenderPassOpenInStream() const { return m_RenderPassOpenInStream; }
    /// Set by callers that begin a secondary inside a render pass that is already open.
    void SetRenderPassOpenInStream(bool open) { m_RenderPassOpenInStream = open; }
    bool HasNoRenderPassYet() const { return m_NoRenderPassYet; }

private:
    bool RecordsDirectly() const;
    void FlushPendingBarrier();
    uint8_t* Append(uint64_t alignment, uint64_t size);
    void AppendId(uint32_t id);
    template <typename T>
    void AppendValue(const T& value, uint64_t alignment);
    void AppendBytes(const void* data, uint64_t size, uint64_t alignment);
    // The clears share one layout: the image, its layout, the clear value and the ranges.
    void AppendClearImage(uint32_t id, VkImage image, VkImageLayout layout, const void* value, uint64_t valueSize,
        uint32_t rangeCount, const VkImageSubresourceRange* ranges);
    // Copy, blit and resolve between images share one layout up to their regions.
    void AppendImageToImage(uint32_t id, VkImage source, VkImageLayout sourceLayout, VkImage destination,
        VkImageLayout destinationLayout, uint32_t regionCount, const void* regions, uint64_t regionSize);
    void CreatePool();
    void ForgetBoundState();

    VkCommandBuffer m_CommandBuffer = VK_NULL_HANDLE;
    VkDevice m_Device;
    uint32_t m_QueueFamilyIndex;
    int32_t m_Mode = kVKCommandBufferIdle;
    // One free list per level: a handle keeps the level it was allocated with, so a secondary must
    // never be begun as a primary.
    dynamic_array<VkCommandBuffer> m_FreePrimary;
    dynamic_array<VkCommandBuffer> m_FreeSecondary;
    dynamic_array<VkCommandBuffer> m_UsedPrimary;
    dynamic_array<VkCommandBuffer> m_UsedSecondary;
    VkCommandPool m_Pool = VK_NULL_HANDLE;
    GrowableBlock m_Recorded;
    bool m_RenderPassOpenInStream = false;
    bool m_NoRenderPassYet = true;
    VkRenderPass m_CurrentRenderPass = VK_NULL_HANDLE;
    VkFramebuffer m_CurrentFramebuffer = VK_NULL_HANDLE;
    uint64_t m_FenceValue = 0;
    uint32_t m_PendingStages = 0;
    uint32_t m_PendingAccess = 0;
    // The vertex and index buffers bound since the last boundary (ForgetBoundState): a bit per
    // binding whose buffer and offset are known.
    static constexpr uint32_t kBoundVertexBindings = 8;
    uint32_t m_BoundVertexMask = 0;
    VkBuffer m_BoundVertexBuffers[kBoundVertexBindings] = {};
    VkDeviceSize m_BoundVertexOffsets[kBoundVertexBindings] = {};
    VkBuffer m_BoundIndexBuffer = VK_NULL_HANDLE;
    VkDeviceSize m_BoundIndexOffset = 0;
    VkIndexType m_BoundIndexType = VK_INDEX_TYPE_MAX_ENUM;
    // The last push from offset 0 since the last boundary; size 0 when none is known. 128 bytes
    // is the least every device takes; a longer block is pushed each time.
    static constexpr uint32_t kPushedConstantBytes = 128;
    uint32_t m_PushedSize = 0;
    VkPipelineLayout m_PushedLayout = VK_NULL_HANDLE;
    VkShaderStageFlags m_PushedStages = 0;
    alignas(16) uint8_t m_PushedBytes[kPushedConstantBytes] = {};
};
