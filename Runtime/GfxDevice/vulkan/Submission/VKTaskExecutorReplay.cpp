// Replay of recorded command buffers into the executor's current command buffer. Mode-0 objects
// make a direct batch: their finished primaries go to the next submit. Any other first object
// makes a recorded batch: the stream's records are recorded into the current primary, the
// render-pass begin waits for its end or next subpass (so that every secondary of the pass runs
// in one vkCmdExecuteCommands inside it, and transfers recorded while it waits go before it),
// and barriers are batched until a command needs them.
#include "Runtime/GfxDevice/vulkan/Submission/VKTaskExecutor.h"

#include <cstring>
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"

namespace
{
// Reads a recorded stream by the writer's rules: each field at the next multiple of its
// alignment from the start of the stream.
class RecordedStreamReader
{
public:
    RecordedStreamReader(const uint8_t* data, uint64_t size) : m_Data(data), m_Size(size) {}
    bool AtEnd() const { return m_Position >= m_Size; }
    /// Null when the field would run past the stream's end.
    const uint8_t* Take(uint64_t size, uint64_t alignment)
    {
        // Rounds the position up to the alignment, which must be a power of two: position 4 with
        // alignment 8 gives (4 + 7) & ~7 = 8, while position 8 stays at 8.
        const uint64_t offset = (m_Position + alignment - 1) & ~(alignment - 1);
        if (offset + size > m_Size)
        {
            // Moving to the end makes AtEnd true, so a replay loop stops even where the failure is
            // not checked at once.
            m_Position = m_Size;
            m_Broken = true;
            return nullptr;
        }
        m_Position = offset + size;
        return m_Data + offset;
    }
    template<typename T>
    T Read(uint64_t alignment)
    {
        // A failed read yields a zeroed value, which may look like a valid id, handle or count;
        // callers check IsBroken before acting on it.
        T value{};
        if (const uint8_t* at = Take(sizeof(T), alignment))
            std::memcpy(&value, at, sizeof(T));
        return value;
    }
    // Returns a pointer into the stream and copies nothing, so the recorded data must outlive each
    // use of the array. The size is computed in 64 bits, so a large 32-bit count cannot wrap round
    // and pass the bounds check.
    template<typename T>
    const T* Array(uint32_t count, uint64_t alignment)
    {
        return reinterpret_cast<const T*>(Take(uint64_t(count) * sizeof(T), alignment));
    }
    bool IsBroken() const { return m_Broken; }

private:
    const uint8_t* m_Data;
    uint64_t m_Size;
    uint64_t m_Position = 0;
    // Never cleared once set, so one check after a group of reads covers them all.
    bool m_Broken = false;
};

// Both clears are recorded as the image, its layout, the clear value and the ranges; false when
// the record runs past the stream.
template<typename Value>
bool ReplayClearImage(RecordedStreamReader& reader, VkCommandBuffer target,
    void (*clear)(VkCommandBuffer, VkImage, VkImageLayout, const Value*, uint32_t, const VkImageSubresourceRange*))
{
    // The fields are read in separate statements because each read moves the position; their order
    // is the record's layout.
    const VkImage image = reader.Read<VkImage>(8);
    const VkImageLayout layout = reader.Read<VkImageLayout>(4);
    const Value value = reader.Read<Value>(4);
    const uint32_t rangeCount = reader.Read<uint32_t>(4);
    const VkImageSubresourceRange* ranges = reader.Array<VkImageSubresourceRange>(rangeCount, 4);
    if (reader.IsBroken())
        return false;
    clear(target, image, layout, &value, rangeCount, ranges);
    return true;
}

// Tells whether collected barriers must be recorded before the record with this id. Both ranges
// are inclusive and rest on the numeric order of the command ids, so renumbering or inserting an
// id can change which records flush.
bool RecordFlushesBarriers(uint32_t id)
{
    return id <= kVKCmdNextSubpass || (id >= kVKCmdClearDepthStencilImage && id <= kVKCmdResolveImage);
}
} // namespace

// The first object's mode decides for the whole batch, so direct and recorded objects must not be
// mixed in one call.
void VKTaskExecutor::ReplayCommandBuffers(VKCommandBuffer* const* commandBuffers, uint32_t count)
{
    if (count == 0 || commandBuffers == nullptr)
        return;
    if (commandBuffers[0]->GetMode() == kVKCommandBufferPrimary)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            VKCommandBuffer& object = *commandBuffers[i];
            if (object.GetCommandBuffer() != VK_NULL_HANDLE)
                object.End();
            // Data and size are fetched after End, so that the loop sees the stream as End leaves
            // it.
            const uint8_t* data = object.GetRecordedData();
            const uint64_t size = object.GetRecordedSize();
            // Each record here takes 16 bytes: a 4-byte id at 0, padding, and an 8-byte handle at
            // 8. A 32-byte stream thus yields up to two handles, and the first record with another
            // id ends the scan.
            for (uint64_t at = 0; at + 16 <= size; at += 16)
            {
                uint32_t id;
                std::memcpy(&id, data + at, 4);
                if (id != kVKCmdEndCommandBuffer)
                    break;
                VkCommandBuffer handle;
                std::memcpy(&handle, data + at + 8, 8);
                m_SubmitList.push_back(handle);
            }
        }
        return;
    }
    // Without a current command buffer there is nothing to record into, and the batch is dropped.
    if (m_CurrentCommandBuffer == nullptr)
        return;
    BeginCurrentIfNeeded();
    const VkCommandBuffer target = m_CurrentCommandBuffer->GetCommandBuffer();
    // The pending pass, secondaries and barriers are members of the executor, so a pass begun in
    // one object may be ended by a later one.
    for (uint32_t i = 0; i < count; ++i)
        ReplayRecorded(*commandBuffers[i], target);
}

// Records the deferred begin, if one is waiting, and remembers its framebuffer for the choice of
// render pass at the next pass end. With none waiting, as at the end of a pass that NextSubpass
// already began, the remembered framebuffer is cleared, so the pass after it cannot count as a
// continuation.
void VKTaskExecutor::BeginPendingRenderPass(VkCommandBuffer commandBuffer)
{
    if (!m_HasPendingRenderPass)
    {
        m_LastFramebuffer = VK_NULL_HANDLE;
        return;
    }
    m_LastFramebuffer = m_PendingRenderPass.framebuffer;
    // With these subpass contents, Vulkan accepts the pass's commands only through
    // vkCmdExecuteCommands, not recorded directly into the primary.
    vkCmdBeginRenderPass(commandBuffer, &m_PendingRenderPass, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
    m_HasPendingRenderPass = false;
}

// Decodes one object's stream record by record. An id out of range or a truncated record ends this
// object's replay; commands already recorded stay, and so does the pending state.
void VKTaskExecutor::ReplayRecorded(const VKCommandBuffer& object, VkCommandBuffer target)
{
    RecordedStreamReader reader(object.GetRecordedData(), object.GetRecordedSize());
    while (!reader.AtEnd())
    {
        const uint32_t id = reader.Read<uint32_t>(4);
        // The broken check is needed as well as the range check, since a failed read returns id 0,
        // which is in range.
        if (id > kVKCmdCopyQueryResults || reader.IsBroken())
            return;
        if (RecordFlushesBarriers(id))
            FlushBarriers(target);
        switch (id)
        {
            case kVKCmdEndCommandBuffer:
            {
                const VkCommandBuffer secondary = reader.Read<VkCommandBuffer>(8);
                if (reader.IsBroken())
                    return;
                // While the begin waits, secondaries are collected. Once NextSubpass has begun the
                // pass they run directly: begin, A, B, next subpass, C, end becomes begin, execute
                // A and B, next subpass, execute C, end.
                if (m_HasPendingRenderPass)
                    m_PendingSecondaries.push_back(secondary);
                else
                    vkCmdExecuteCommands(target, 1, &secondary);
                break;
            }
            case kVKCmdBeginRenderPass:
            {
                VkRenderPassBeginInfo begin = reader.Read<VkRenderPassBeginInfo>(8);
                const VkClearValue* clears = reader.Array<VkClearValue>(begin.clearValueCount, 4);
                if (reader.IsBroken())
                    return;
                // The clear values follow the structure in the stream, so the pointer recorded
                // inside it is replaced. They are not copied: the object's stream must stay
                // unchanged until the pass has begun.
                begin.pClearValues = begin.clearValueCount > 0 ? clears : nullptr;
                m_PendingRenderPass = begin;
                m_HasPendingRenderPass = true;
                break;
            }
            case kVKCmdEndRenderPass:
            {
                const VkRenderPass asBegun = reader.Read<VkRenderPass>(8);
                const VkRenderPass continued = reader.Read<VkRenderPass>(8);
                if (reader.IsBroken())
                    return;
                // Two handles select a variant: if the pass begun last used the same framebuffer,
                // the pass goes on with `continued`, otherwise with `asBegun`. After a pass on
                // framebuffer F, another on F takes `continued` and one on G takes `asBegun`. This
                // must come before BeginPendingRenderPass, which overwrites m_LastFramebuffer. If
                // either handle is null, the recorded render pass stays.
                if (asBegun != VK_NULL_HANDLE && continued != VK_NULL_HANDLE && m_HasPendingRenderPass)
                    m_PendingRenderPass.renderPass = m_PendingRenderPass.framebuffer == m_LastFramebuffer ? continued : asBegun;
                BeginPendingRenderPass(target);
                FlushSecondaryCommandBuffers(target);
                vkCmdEndRenderPass(target);
                break;
            }
            case kVKCmdNextSubpass:
                // The collected secondaries belong to the subpass being left, so the pass must
                // begin and they must run before vkCmdNextSubpass. On a second NextSubpass no
                // begin is waiting any more.
                BeginPendingRenderPass(target);
                FlushSecondaryCommandBuffers(target);
                vkCmdNextSubpass(target, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
                break;
            case kVKCmdImageBarrier:
            case kVKCmdBufferBarrier:
            {
                // Nothing is recorded yet: the batch points at the barriers in the object's
                // stream, which must stay unchanged until FlushBarriers has used them.
                VKPendingBarrierBatch batch;
                batch.srcStageMask = reader.Read<uint32_t>(4);
                batch.dstStageMask = reader.Read<uint32_t>(4);
                const uint32_t barrierCount = reader.Read<uint32_t>(4);
                if (id == kVKCmdImageBarrier)
                {
                    batch.imageBarriers = reader.Array<VkImageMemoryBarrier>(barrierCount, 8);
                    batch.imageBarrierCount = batch.imageBarriers != nullptr ? barrierCount : 0;
                }
                else
                {
                    batch.bufferBarriers = reader.Array<VkBufferMemoryBarrier>(barrierCount, 8);
                    batch.bufferBarrierCount = batch.bufferBarriers != nullptr ? barrierCount : 0;
                }
                if (reader.IsBroken())
                    return;
                m_PendingBarriers.push_back(batch);
                break;
            }
            case kVKCmdClearDepthStencilImage:
                if (!ReplayClearImage<VkClearDepthStencilValue>(reader, target, vkCmdClearDepthStencilImage))
                    return;
                break;
            case kVKCmdClearColorImage:
                if (!ReplayClearImage<VkClearColorValue>(reader, target, vkCmdClearColorImage))
                    return;
                break;
            case kVKCmdCopyBuffer:
            {
                const VkBuffer source = reader.Read<VkBuffer>(8);
                const VkBuffer destination = reader.Read<VkBuffer>(8);
                const uint32_t regionCount = reader.Read<uint32_t>(4);
                // Region arrays are aligned as their structures require: 8 where they hold a
                // 64-bit VkDeviceSize, as here and in VkBufferImageCopy, and 4 for the image copy,
                // resolve and blit regions, whose fields are 32-bit.
                const VkBufferCopy* regions = reader.Array<VkBufferCopy>(regionCount, 8);
                if (reader.IsBroken())
                    return;
                vkCmdCopyBuffer(target, source, destination, regionCount, regions);
                break;
            }
            case kVKCmdCopyImage:
            case kVKCmdResolveImage:
            case kVKCmdBlitImage:
            {
                // The three commands share this head. With the id at offset 0, the source lies at
                // 8, its layout at 16, the destination at 24 after 4 bytes of padding, its layout
                // at 32, the count at 36 and the regions at 40.
                const VkImage source = reader.Read<VkImage>(8);
                const VkImageLayout sourceLayout = reader.Read<VkImageLayout>(4);
                const VkImage destination = reader.Read<VkImage>(8);
                const VkImageLayout destinationLayout = reader.Read<VkImageLayout>(4);
                const uint32_t regionCount = reader.Read<uint32_t>(4);
                if (id == kVKCmdCopyImage)
                {
                    const VkImageCopy* regions = reader.Array<VkImageCopy>(regionCount, 4);
                    if (!reader.IsBroken())
                        vkCmdCopyImage(target, source, sourceLayout, destination, destinationLayout, regionCount, regions);
                }
                else if (id == kVKCmdResolveImage)
                {
                    const VkImageResolve* regions = reader.Array<VkImageResolve>(regionCount, 4);
                    if (!reader.IsBroken())
                        vkCmdResolveImage(target, source, sourceLayout, destination, destinationLayout, regionCount, regions);
                }
                else
                {
                    const VkImageBlit* regions = reader.Array<VkImageBlit>(regionCount, 4);
                    // The filter is stored behind the regions, so it can be read only once the
                    // array has been passed.
                    const VkFilter filter = reader.Read<VkFilter>(4);
                    if (!reader.IsBroken())
                        vkCmdBlitImage(target, source, sourceLayout, destination, destinationLayout, regionCount, regions, filter);
                }
                if (reader.IsBroken())
                    return;
                break;
            }
            case kVKCmdCopyBufferToImage:
            {
                const VkBuffer source = reader.Read<VkBuffer>(8);
                const VkImage destination = reader.Read<VkImage>(8);
                const VkImageLayout layout = reader.Read<VkImageLayout>(4);
                const uint32_t regionCount = reader.Read<uint32_t>(4);
                const VkBufferImageCopy* regions = reader.Array<VkBufferImageCopy>(regionCount, 8);
                if (reader.IsBroken())
                    return;
                vkCmdCopyBufferToImage(target, source, destination, layout, regionCount, regions);
                break;
            }
            case kVKCmdCopyImageToBuffer:
            {
                const VkImage source = reader.Read<VkImage>(8);
                // Here the layout sits between the two handles, unlike in the buffer-to-image
                // record.
                const VkImageLayout layout = reader.Read<VkImageLayout>(4);
                const VkBuffer destination = reader.Read<VkBuffer>(8);
                const uint32_t regionCount = reader.Read<uint32_t>(4);
                const VkBufferImageCopy* regions = reader.Array<VkBufferImageCopy>(regionCount, 8);
                if (reader.IsBroken())
                    return;
                vkCmdCopyImageToBuffer(target, source, layout, destination, regionCount, regions);
                break;
            }
            case kVKCmdBeginDebugLabel:
                // Labels are not replayed, but the payload must be stepped over so that the next
                // read lands on an id.
                reader.Take(sizeof(VKDebugLabel), 8);
                break;
            case kVKCmdEndDebugLabel:
                break;
            case kVKCmdWriteTimestamp:
            {
                const VkPipelineStageFlagBits stage = reader.Read<VkPipelineStageFlagBits>(4);
                const VkQueryPool pool = reader.Read<VkQueryPool>(8);
                const uint32_t query = reader.Read<uint32_t>(4);
                if (reader.IsBroken())
                    return;
                vkCmdWriteTimestamp(target, stage, pool, query);
                break;
            }
            case kVKCmdCopyQueryResults:
            {
                const VkQueryPool pool = reader.Read<VkQueryPool>(8);
                const uint32_t queryCount = reader.Read<uint32_t>(4);
                const VkBuffer destination = reader.Read<VkBuffer>(8);
                if (reader.IsBroken())
                    return;
                // Each query fills 16 bytes, a 64-bit result and then a 64-bit availability word:
                // query 3 has its result at 48 and its availability at 56. Without the wait flag,
                // a query that is not ready reports availability 0.
                vkCmdCopyQueryPoolResults(target, pool, 0, queryCount, destination, 0, 16,
                    VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
                // The reset must follow the copy, because it makes the results unavailable.
                vkCmdResetQueryPool(target, pool, 0, queryCount);
                break;
            }
            default:
                // The payload size of an unhandled id is unknown, so the next record cannot be
                // found and the rest of the stream is skipped.
                return;
        }
    }
}
