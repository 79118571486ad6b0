/*
 * Backs one logical buffer with a series of memory versions, so the CPU can write new contents
 * while the GPU still reads the old ones. Each use stamps the current version with the fence value
 * of its command buffer, and a later write checks that stamp to decide between writing in place
 * and taking another version. Data goes straight into mapped memory where the version is
 * host-visible, and through a staging copy on the command buffer where it is not. The stages and
 * accesses of the last use are kept beside the version and decide when a barrier is recorded.
 */
#include "Runtime/GfxDevice/vulkan/Memory/VKBuffer.h"

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"

namespace
{
// These masks sort a tracked access into writes and reads for TransitionBufferAccess. They share
// no bit, so an access counts as a read, a write or both.
constexpr uint32_t kWriteAccess = 0x15540;
constexpr uint32_t kReadAccess = 0xAABF;
constexpr uint32_t kHostStage = VK_PIPELINE_STAGE_HOST_BIT;
constexpr uint32_t kTransferStage = VK_PIPELINE_STAGE_TRANSFER_BIT;

// Without a command buffer there is no fence value to record, so the stamp stays as it was.
void StampBuffer(VKBufferResource* resource, const VKCommandBuffer* commandBuffer)
{
    if (resource != nullptr && commandBuffer != nullptr)
        SetFenceValue(resource, commandBuffer->GetFenceValue());
}

// Host-visible memory: copy (or zero) up to the end of the buffer, then flush what was written
// when the memory is not coherent. A partial update flushes its own bytes, widened to whole
// non-coherent atoms of the memory object and kept inside the allocation; `atom` 0 flushes the
// whole allocation (a staging buffer is written whole anyway).
void WriteMapped(VKBufferResource& resource, const void* source, uint64_t length, uint64_t offset, uint64_t atom)
{
    // The caller must pass an offset within the buffer: the subtraction is unsigned and would wrap
    // past the end.
    const uint64_t amount = std::min(length, resource.GetSize() - offset);
    uint8_t* target = static_cast<uint8_t*>(resource.GetMapped()) + offset;
    if (source != nullptr)
        std::memcpy(target, source, amount);
    else
        std::memset(target, 0, amount);
    if (resource.IsCoherent())
        return;
    const VKMemoryAllocation& allocation = resource.GetAllocation();
    if (atom == 0)
    {
        FlushMappedRange(resource.GetDevice(), allocation, 0, VK_WHOLE_SIZE);
        return;
    }
    // Worked in offsets of the memory object, because atoms are counted from its start and not
    // from the allocation's. With the allocation at 256 to 512, atom 64, offset 100 and 10 bytes,
    // start is 356 and the range widens to 320 to 384, so 64 bytes are flushed from offset 64 of
    // the allocation.
    const uint64_t start = allocation.offset + offset;
    const uint64_t first = std::max<uint64_t>(start / atom * atom, allocation.offset);
    const uint64_t last = std::min<uint64_t>((start + amount + atom - 1) / atom * atom, allocation.offset + allocation.size);
    FlushMappedRange(resource.GetDevice(), allocation, first - allocation.offset, last - first);
}
} // namespace

// Orders a new access after the tracked ones and updates that state. A barrier is recorded if the
// last access wrote, or if it read and the new one writes; the other cases only update the state.
void TransitionBufferAccess(VKCommandBuffer& commandBuffer, uint32_t& stageState, uint32_t& accessState, VkBuffer buffer,
    uint32_t newStages, uint32_t newAccess)
{
    VkBufferMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.buffer = buffer;
    barrier.offset = 0;
    barrier.size = VK_WHOLE_SIZE;
    if (accessState & kWriteAccess)
    {
        barrier.srcAccessMask = accessState;
        barrier.dstAccessMask = newAccess;
    }
    else if (!(accessState & kReadAccess))
    {
        // Nothing has been tracked for this version yet, so there is nothing to wait for and the
        // new use becomes the state.
        stageState = newStages;
        accessState = newAccess;
        return;
    }
    else if (!(newAccess & kWriteAccess))
    {
        // Reads need no order among themselves, so their stages add up. A later write then waits
        // for all of them: after reads in the vertex and fragment stages, its barrier names both
        // as source.
        stageState |= newStages;
        accessState |= newAccess;
        return;
    }
    // When a write follows reads, both access masks are still 0: the write must wait for the
    // reading stages, but there is no written data to make visible.
    commandBuffer.BufferBarrier(stageState, newStages, 1, &barrier);
    stageState = newStages;
    accessState = newAccess;
}

// Old versions are recycled only for mode 1 buffers without a compute target. A buffer made
// without data gets memory here only if it is a compute kind; otherwise the first SetData or
// BeginWrite takes a version.
VKBuffer::VKBuffer(VKBufferAllocator& allocator, const GfxBufferDesc& desc, const void* initialData, VKCommandBuffer* commandBuffer)
    : m_Allocator(allocator), m_RecycleRetired(desc.m_Mode == 1 && !(desc.m_Target & kVKBufferTargetComputeKinds))
{
    m_Desc = desc;
    if (initialData != nullptr)
    {
        if (AcquireVersion())
        {
            // Must follow AcquireVersion, which clears the tracked state, and come before the
            // upload, which records no barrier of its own.
            TransitionForWrite(commandBuffer);
            UpdateResource(*m_Current, initialData, m_Desc.m_Size, 0, commandBuffer);
        }
    }
    else if (IsComputeKind())
        AcquireVersion();
}

VKBuffer::~VKBuffer()
{
    // Comes before the loop because it may push the current version onto m_Retired, and the loop
    // then releases it with the rest.
    ReleaseCurrentVersion();
    for (VKBufferResource* retired : m_Retired)
        Release(retired, false);
    m_Retired.clear();
}

// A resource without a queue counts as idle. Otherwise its queue decides from the fence value last
// stamped on it.
bool VKBuffer::IsInUse(const VKBufferResource* resource) const
{
    return resource->GetQueue() != nullptr && resource->GetQueue()->IsInUse(resource->GetFenceValue());
}

// Detaches the current version, either to the back of the recycling queue or to Release. The
// counter buffer is never recycled.
void VKBuffer::ReleaseCurrentVersion()
{
    if (m_Current != nullptr)
    {
        if (m_RecycleRetired)
            m_Retired.push_back(m_Current);
        else
            Release(m_Current, false);
    }
    if (m_Counter != nullptr)
        Release(m_Counter, false);
    m_Counter = nullptr;
    m_Current = nullptr;
    // The tracked accesses belong to the version just given up. Left in place, they would cause
    // barriers against work that never touched the next one.
    m_Stages = m_Access = 0;
    m_CounterStages = m_CounterAccess = 0;
}

// Gives the buffer a version the GPU is not using, with the old contents not carried over. On
// failure the previous version has already been given up and m_Current is null.
bool VKBuffer::AcquireVersion()
{
    ReleaseCurrentVersion();
    if (!m_Retired.empty())
    {
        // Versions are pushed at the back, so the front is the one retired longest ago and only it
        // is tested. If it is still busy, the queue is left alone and a new buffer is created.
        VKBufferResource* front = m_Retired.front();
        if (front->GetSize() >= m_Desc.m_Size)
        {
            if (!IsInUse(front))
            {
                m_Retired.pop_front();
                m_Current = front;
                return true;
            }
        }
        else
        {
            // A front entry smaller than the described size cannot hold the data, so the whole
            // queue is dropped instead of being searched for a larger one.
            for (VKBufferResource* retired : m_Retired)
                Release(retired, false);
            m_Retired.clear();
        }
    }
    const uint32_t target = m_Desc.m_Target;
    uint32_t usage = 0;
    if (target & kVKBufferTargetVertex)
        usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    else if (target & kVKBufferTargetIndex)
        usage = VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    // Host-visible memory is the default. Mode 0 and compute kinds move to device-local memory
    // only where the device has it separately, and their writes then need a command buffer.
    uint32_t memory = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    if ((m_Desc.m_Mode == 0 || IsComputeKind()) && GetVulkanCapabilities().hasSeparateDeviceMemory)
    {
        memory = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        // Uploads copy into it and read-backs copy out of it.
        usage |= VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    }
    if (IsComputeKind())
    {
        // The transfer bits are repeated because a compute kind that stayed in host-visible memory
        // skipped the branch above, yet can still be a copy source or destination.
        usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
        if (target & kVKBufferTargetIndirect)
            usage |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
        // Kinds with a counter keep it in a separate 4-byte buffer, and the others get texel-view
        // usage instead. If the counter cannot be made, m_Counter stays null and the counter
        // methods do nothing.
        if (target & kVKBufferTargetCounterKinds)
            m_Counter = m_Allocator.CreateBuffer(4, 0x23, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        else
            usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
    }
    m_Current = m_Allocator.CreateBuffer(m_Desc.m_Size, usage, memory);
    return m_Current != nullptr;
}

// Writes into the given resource without recording a barrier, so callers put the buffer or counter
// into a write state first. Device-local memory needs a command buffer, and without one the write
// is refused.
bool VKBuffer::UpdateResource(VKBufferResource& resource, const void* source, uint64_t length, uint64_t offset,
    VKCommandBuffer* commandBuffer)
{
    if (length == 0 || offset >= resource.GetSize())
        return false;
    // An overrun is cut, not refused: 100 bytes at offset 200 of a 256-byte buffer write 56.
    length = std::min(length, resource.GetSize() - offset);
    if (resource.IsHostVisible())
    {
        // The atom is raised to at least 1, because 0 tells WriteMapped to flush the whole
        // allocation.
        WriteMapped(resource, source, length, offset, std::max<uint64_t>(m_Allocator.GetNonCoherentAtomSize(), 1));
        return true;
    }
    if (commandBuffer == nullptr)
        return false;
    VKBufferResource* staging = m_Allocator.CreateBuffer(length, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    if (staging == nullptr)
        return false;
    WriteMapped(*staging, source, length, 0, 0);
    VkBufferCopy region = {};
    region.srcOffset = 0;
    region.dstOffset = offset;
    region.size = length;
    commandBuffer->CopyBuffer(staging->GetBuffer(), resource.GetBuffer(), 1, &region);
    // Stamped before it is released, since the copy has only been recorded and the GPU will read
    // the staging memory later.
    StampBuffer(staging, commandBuffer);
    Release(staging, false);
    StampBuffer(&resource, commandBuffer);
    return true;
}

// Writes in place when the current version is idle and the kind keeps versions, which leaves the
// bytes outside the range intact. In every other case the write goes to another version, where
// those bytes are not carried over.
bool VKBuffer::SetData(const void* source, VKCommandBuffer* commandBuffer, uint64_t length, uint64_t offset)
{
    // A write that starts past the end is refused before a version is taken, so the refusal
    // neither discards the contents nor retires a version.
    if (source != nullptr && offset >= m_Desc.m_Size)
        return false;
    const bool keepsVersions = m_Desc.m_Mode == 1 || m_Desc.m_Mode == 2 || IsComputeKind();
    if (m_Current != nullptr && keepsVersions)
    {
        // Overwriting memory the GPU may still read would change draws already recorded, so a busy
        // version is replaced.
        if (IsInUse(m_Current) && !AcquireVersion())
            return false;
    }
    else if (!AcquireVersion())
        return false;
    // With no source, the call only makes sure there is a version the GPU is not using.
    if (source == nullptr)
        return true;
    // Length 0 means the full size, and UpdateResource cuts it at the end: with size 1024 and
    // offset 256, 768 bytes are written.
    if (length == 0)
        length = m_Desc.m_Size;
    TransitionForWrite(commandBuffer);
    return UpdateResource(*m_Current, source, length, offset, commandBuffer);
}

// Reads back synchronously: it waits for rendering to finish, so it stalls the caller.
// Device-local contents come through a staging copy, which needs a command buffer.
bool VKBuffer::GetData(void* destination, uint64_t length, uint64_t offset, VKCommandBuffer* commandBuffer)
{
    if (m_Current == nullptr || destination == nullptr || length == 0 || offset >= m_Current->GetSize())
        return false;
    length = std::min(length, m_Current->GetSize() - offset);
    VKBufferResource* readFrom = m_Current;
    uint64_t readOffset = offset;
    VKBufferResource* staging = nullptr;
    if (m_Current->IsHostVisible())
    {
        if (commandBuffer != nullptr)
            TransitionBuffer(*commandBuffer, kHostStage, VK_ACCESS_HOST_READ_BIT);
    }
    else
    {
        if (commandBuffer == nullptr)
            return false;
        staging = m_Allocator.CreateBuffer(length, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        if (staging == nullptr)
            return false;
        TransitionBuffer(*commandBuffer, kTransferStage, VK_ACCESS_TRANSFER_READ_BIT);
        VkBufferCopy region = {};
        region.srcOffset = offset;
        region.dstOffset = 0;
        region.size = length;
        commandBuffer->CopyBuffer(m_Current->GetBuffer(), staging->GetBuffer(), 1, &region);
        StampBuffer(staging, commandBuffer);
        readFrom = staging;
        // The staging buffer holds just the requested range, so reading starts at its beginning
        // and not at the caller's offset.
        readOffset = 0;
    }
    // The copy or host-read barrier must be recorded before this call and the memory read after
    // it, or the bytes may not have arrived.
    m_Allocator.FinishRendering();
    // Non-coherent memory has to be invalidated before the CPU reads it, or stale cached bytes
    // could be returned.
    if (!readFrom->IsCoherent())
        InvalidateMappedRange(readFrom->GetDevice(), readFrom->GetAllocation(), 0, VK_WHOLE_SIZE);
    std::memcpy(destination, static_cast<const uint8_t*>(readFrom->GetMapped()) + readOffset, length);
    Release(staging, false);
    return true;
}

// Returns a pointer into mapped memory, or null if the offset is past the end, no version could be
// had or the memory is not host-visible. A busy version is replaced first, so the caller must not
// count on finding earlier contents. EndWrite has to follow the writes.
void* VKBuffer::BeginWrite(uint64_t offset)
{
    if (offset >= m_Desc.m_Size)
        return nullptr;
    if (m_Current == nullptr || m_Current->GetBuffer() == VK_NULL_HANDLE || IsInUse(m_Current))
        if (!AcquireVersion())
            return nullptr;
    if (!m_Current->IsHostVisible())
        return nullptr;
    return static_cast<uint8_t*>(m_Current->GetMapped()) + offset;
}

// Flushes the whole allocation, as the range written through the pointer is not known here.
// Coherent memory needs no flush.
void VKBuffer::EndWrite()
{
    if (m_Current != nullptr && m_Current->IsHostVisible() && !m_Current->IsCoherent())
        FlushMappedRange(m_Current->GetDevice(), m_Current->GetAllocation(), 0, VK_WHOLE_SIZE);
}

// The stamp makes a later SetData or BeginWrite see this version as busy until the GPU has passed
// the fence value. No barrier is recorded here.
VkBuffer VKBuffer::GetBufferForUse(VKCommandBuffer& commandBuffer)
{
    if (m_Current == nullptr)
        return VK_NULL_HANDLE;
    StampBuffer(m_Current, &commandBuffer);
    return m_Current->GetBuffer();
}

// Leaves the fence stamp untouched, so taking the handle this way does not mark the version as in
// use.
VkBuffer VKBuffer::GetVkBuffer() const
{
    return m_Current != nullptr ? m_Current->GetBuffer() : VK_NULL_HANDLE;
}

void VKBuffer::TransitionForWrite(VKCommandBuffer* commandBuffer)
{
    // A buffer made without data has no version yet: its first write takes a fresh one, which
    // nothing has read, so there is nothing to order it after.
    if (commandBuffer == nullptr || m_Current == nullptr)
        return;
    // A staging copy writes by transfer whatever the kind, and a later copy or read of the buffer
    // must wait for it; host writes are tracked for the kinds shaders write as well.
    if (!m_Current->IsHostVisible())
        TransitionBuffer(*commandBuffer, kTransferStage, VK_ACCESS_TRANSFER_WRITE_BIT);
    else if (IsComputeKind())
        TransitionBuffer(*commandBuffer, kHostStage, VK_ACCESS_HOST_WRITE_BIT);
}

VKBufferResource* VKBuffer::TransitionBuffer(VKCommandBuffer& commandBuffer, uint32_t stages, uint32_t access)
{
    if (m_Current == nullptr)
        return nullptr;
    // The state passed in belongs to the current version, so the transition has to come after any
    // AcquireVersion for the same write.
    TransitionBufferAccess(commandBuffer, m_Stages, m_Access, m_Current->GetBuffer(), stages, access);
    StampBuffer(m_Current, &commandBuffer);
    return m_Current;
}

// The counter has its own stage and access state, since it can be written or copied independently
// of the buffer's data.
VKBufferResource* VKBuffer::TransitionCounter(VKCommandBuffer& commandBuffer, uint32_t stages, uint32_t access)
{
    if (m_Counter == nullptr)
        return nullptr;
    TransitionBufferAccess(commandBuffer, m_CounterStages, m_CounterAccess, m_Counter->GetBuffer(), stages, access);
    StampBuffer(m_Counter, &commandBuffer);
    return m_Counter;
}

// The view belongs to the current version, so it must be fetched again once a write may have taken
// another one.
VkBufferView VKBuffer::GetTexelView(uint32_t kind) const
{
    return m_Current != nullptr ? m_Current->GetTexelView(kind) : VK_NULL_HANDLE;
}

void VKBuffer::SetCounterValue(uint32_t value, VKCommandBuffer& commandBuffer)
{
    if (m_Counter == nullptr)
        return;
    // The counter is requested as device-local, but such memory can be host-visible too. The
    // barrier has to match the way UpdateResource will then write it.
    if (m_Counter->IsHostVisible())
        TransitionCounter(commandBuffer, kHostStage, VK_ACCESS_HOST_WRITE_BIT);
    else
        TransitionCounter(commandBuffer, kTransferStage, VK_ACCESS_TRANSFER_WRITE_BIT);
    UpdateResource(*m_Counter, &value, 4, 0, &commandBuffer);
}

void VKBuffer::CopyCounter(VKBuffer& destination, uint64_t destinationOffset, VKCommandBuffer& commandBuffer)
{
    // All 4 bytes must fit: in a 16-byte destination offset 12 is accepted and 13 is not.
    if (m_Counter == nullptr || destination.m_Current == nullptr || destinationOffset + 4 > destination.m_Current->GetSize())
        return;
    // Both transitions precede the copy, so it waits for earlier use of the destination and for
    // earlier writes to the counter. They also stamp both buffers as in use.
    destination.TransitionBuffer(commandBuffer, kTransferStage, VK_ACCESS_TRANSFER_WRITE_BIT);
    TransitionCounter(commandBuffer, kTransferStage, VK_ACCESS_TRANSFER_READ_BIT);
    VkBufferCopy region = {};
    region.srcOffset = 0;
    region.dstOffset = destinationOffset;
    region.size = 4;
    commandBuffer.CopyBuffer(m_Counter->GetBuffer(), destination.m_Current->GetBuffer(), 1, &region);
}
