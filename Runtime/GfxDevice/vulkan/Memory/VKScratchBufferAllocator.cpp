#include "Runtime/GfxDevice/vulkan/Memory/VKScratchBufferAllocator.h"

#include <cstring>
#include <new>
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMappedRangeFlusher.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// An end no chunk reaches even after every thread adds its largest request to it.
constexpr int64_t kClosedChunkEnd = int64_t{1} << 62;
} // namespace

VKScratchBufferAllocator::VKScratchBufferAllocator(VKBufferAllocator& bufferAllocator, VkBufferUsageFlags usage,
    uint32_t firstChunkSize, bool mirrorToDeviceLocal, uint32_t alignment, uint32_t memoryMode, VKMappedRangeFlusher& flusher)
    : m_MemoryMode(memoryMode), m_Mirror(mirrorToDeviceLocal), m_BufferAllocator(bufferAllocator), m_Usage(usage),
      m_Alignment(alignment < 1 ? 1 : alignment), m_Flusher(flusher)
{
    MutexAutoLock lock(m_Mutex);
    m_Current.store(CreateChunk(firstChunkSize), std::memory_order_release);
    m_LastCapacity = firstChunkSize;
}

VKScratchBufferAllocator::~VKScratchBufferAllocator()
{
    DestroyChunk(m_Current.exchange(nullptr), true);
    ReleaseRetiredChunks(true);
    for (VKScratchChunk* chunk : m_FreeRecords)
    {
        chunk->~VKScratchChunk();
        FreeMemory(chunk, kMemGfxDevice);
    }
}

bool VKScratchBufferAllocator::TryTake(VKScratchChunk* chunk, uint64_t aligned, uint64_t size, VKScratchAllocation& result)
{
    if (chunk == nullptr)
        return false;
    const int64_t old = chunk->allocatedEnd.fetch_add(static_cast<int64_t>(aligned), std::memory_order_acq_rel);
    // A closed record's other fields may be rewritten for its next chunk: read none of them.
    if (old >= kClosedChunkEnd || static_cast<uint64_t>(old) + aligned > chunk->capacity)
        return false;
    const uint32_t offset = static_cast<uint32_t>(old);
    result.data = chunk->mapped + offset;
    result.buffer = (chunk->deviceLocal != nullptr ? chunk->deviceLocal : chunk->upload)->GetBuffer();
    result.offset = offset;
    result.size = size;
    result.upload = chunk->upload;
    return true;
}

VKScratchAllocation VKScratchBufferAllocator::Allocate(uint64_t size, uint64_t fenceValue)
{
    return AllocateImpl(size, nullptr, fenceValue);
}

VKScratchAllocation VKScratchBufferAllocator::AllocateWithCommandBuffer(uint64_t size, VKCommandBuffer* commandBuffer, uint64_t fenceValue)
{
    return AllocateImpl(size, commandBuffer, fenceValue);
}

VKScratchAllocation VKScratchBufferAllocator::AllocateImpl(uint64_t size, VKCommandBuffer* commandBuffer, uint64_t fenceValue)
{
    VKScratchAllocation result;
    if (size >= kMaxRequest)
        return result;
    const uint64_t aligned = (size + m_Alignment - 1) & ~static_cast<uint64_t>(m_Alignment - 1);
    if (aligned >= kMaxRequest)
        return result;
    if (TryTake(m_Current.load(std::memory_order_acquire), aligned, size, result))
        return result;

    MutexAutoLock lock(m_Mutex);
    VKScratchChunk* current = m_Current.load(std::memory_order_acquire);
    if (TryTake(current, aligned, size, result))
        return result;

    uint32_t newSize = static_cast<uint32_t>(4 * aligned);
    // Counted before the chunk is retired, so no reader of the old count writes into it after.
    m_ChunkChanges.fetch_add(1, std::memory_order_acq_rel);
    if (current != nullptr)
    {
        current->upload->GetFenceValue() = fenceValue;
        CopyToDeviceLocal(current, commandBuffer);
        // The vector grows only when it holds as many retired chunks as it ever has.
        if (m_RetiredHead > 0 && m_Retired.size() == m_Retired.capacity())
        {
            m_Retired.erase(m_Retired.begin(), m_Retired.begin() + static_cast<std::ptrdiff_t>(m_RetiredHead));
            m_RetiredHead = 0;
        }
        m_Retired.push_back(current);
        if (current->capacity >= 2 * aligned)
            newSize = current->capacity;
    }
    else if (m_LastCapacity >= 2 * aligned)
    {
        // The last chunk could not be replaced: try its size again rather than a tiny chunk.
        newSize = m_LastCapacity;
    }
    VKScratchChunk* next = AcquireChunk(newSize);
    if (next == nullptr)
    {
        // No buffer could be made: the caller skips its draw. The retired chunk stays queued and
        // the next request tries again.
        m_Current.store(nullptr, std::memory_order_release);
        return VKScratchAllocation{};
    }
    TryTake(next, aligned, size, result);
    m_LastCapacity = next->capacity;
    m_Current.store(next, std::memory_order_release);
    return result;
}

VKScratchChunk* VKScratchBufferAllocator::AcquireChunk(uint32_t minimumSize)
{
    if (m_RetiredHead < m_Retired.size())
    {
        VKScratchChunk* front = m_Retired[m_RetiredHead];
        if (front->capacity < minimumSize)
        {
            ReleaseRetiredChunks(false);
            return CreateChunk(minimumSize);
        }
        VKReleaseQueue* queue = front->upload->GetQueue();
        if (queue != nullptr && queue->IsInUse(front->upload->GetFenceValue()))
            return CreateChunk(minimumSize);
        if (++m_RetiredHead == m_Retired.size())
        {
            m_Retired.clear();
            m_RetiredHead = 0;
        }
        front->allocatedEnd.store(0, std::memory_order_relaxed);
        front->copiedEnd = 0;
        front->flushedEnd = 0;
        return front;
    }
    return CreateChunk(minimumSize);
}

VKScratchChunk* VKScratchBufferAllocator::CreateChunk(uint32_t size)
{
    const uint32_t cached = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    const uint32_t flags = m_MemoryMode == 1 && GetVulkanCapabilities().hasHostCachedMemory
        ? cached : static_cast<uint32_t>(VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    // A mirrored chunk is the source of the copy into its device-local buffer.
    const VkBufferUsageFlags usage = m_Mirror ? m_Usage | VK_BUFFER_USAGE_TRANSFER_SRC_BIT : m_Usage;
    VKBufferResource* upload = m_BufferAllocator.CreateBuffer(size, usage, flags);
    if (upload == nullptr || upload->GetMapped() == nullptr)
    {
        ReleaseBuffer(upload, false);
        return nullptr;
    }
    VKBufferResource* deviceLocal = nullptr;
    if (m_Mirror)
    {
        deviceLocal = m_BufferAllocator.CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        if (deviceLocal == nullptr)
        {
            ReleaseBuffer(upload, false);
            return nullptr;
        }
    }
    if (!m_FlushDecided)
    {
        m_FlushDecided = true;
        if (!upload->IsCoherent())
        {
            m_NeedsFlush.store(true, std::memory_order_release);
            m_Flusher.Register(this);
        }
    }
    VKScratchChunk* chunk = nullptr;
    if (!m_FreeRecords.empty())
    {
        chunk = m_FreeRecords.back();
        m_FreeRecords.pop_back();
    }
    else
    {
        void* memory = AllocateMemoryForLabel(sizeof(VKScratchChunk), 16, kMemGfxDevice, __FILE__, __LINE__);
        chunk = new (memory) VKScratchChunk();
        chunk->allocatedEnd.store(kClosedChunkEnd, std::memory_order_relaxed);
    }
    chunk->capacity = size;
    chunk->copiedEnd = 0;
    chunk->flushedEnd = 0;
    chunk->upload = upload;
    chunk->deviceLocal = deviceLocal;
    chunk->mapped = static_cast<uint8_t*>(upload->GetMapped());
    // Pieces are handed out from the front to the end before the chunk is recycled. Touching its
    // pages now keeps that first pass (thousands of frames for the constants' chunk) from showing
    // as resident memory growing every frame.
    std::memset(chunk->mapped, 0, size);
    // Opens the record: a late adder that sees this value also sees the fields above.
    chunk->allocatedEnd.store(0, std::memory_order_release);
    return chunk;
}

void VKScratchBufferAllocator::ReleaseBuffer(VKBufferResource* buffer, bool onDeviceThread)
{
    // Allocation runs on job threads, and destroying a buffer sends resource events into a
    // registry that the device thread alone changes: from there the buffer always goes through
    // the release queue, which the device thread collects.
    Release(buffer, !onDeviceThread);
}

void VKScratchBufferAllocator::DestroyChunk(VKScratchChunk* chunk, bool onDeviceThread)
{
    if (chunk == nullptr)
        return;
    chunk->allocatedEnd.store(kClosedChunkEnd, std::memory_order_relaxed);
    ReleaseBuffer(chunk->upload, onDeviceThread);
    ReleaseBuffer(chunk->deviceLocal, onDeviceThread);
    m_FreeRecords.push_back(chunk);
}

void VKScratchBufferAllocator::ReleaseRetiredChunks(bool onDeviceThread)
{
    for (size_t i = m_RetiredHead; i < m_Retired.size(); ++i)
        DestroyChunk(m_Retired[i], onDeviceThread);
    m_Retired.clear();
    m_RetiredHead = 0;
}

void VKScratchBufferAllocator::QueueFlush(VKBufferResource* upload, uint64_t start, uint64_t end)
{
    const uint64_t atom = m_BufferAllocator.GetNonCoherentAtomSize();
    const uint64_t head = start % atom;
    uint64_t length = (end - start) + head;
    length = (length + atom - 1) / atom * atom;
    // The chunk's size need not be a multiple of the atom: the last range stops at its end.
    const uint64_t limit = upload->GetAllocation().size;
    if (start - head + length > limit)
        length = limit - (start - head);
    m_Flusher.AddRange(MakeMappedRange(upload->GetAllocation(), start - head, length));
}

uint32_t VKScratchBufferAllocator::Flush(VKScratchChunk* chunk)
{
    const uint64_t allocated = static_cast<uint64_t>(chunk->allocatedEnd.load(std::memory_order_acquire));
    const uint32_t end = static_cast<uint32_t>(allocated < chunk->capacity ? allocated : chunk->capacity);
    if (!m_NeedsFlush.load(std::memory_order_acquire) || end <= chunk->flushedEnd)
        return end;
    QueueFlush(chunk->upload, chunk->flushedEnd, end);
    chunk->flushedEnd = end;
    return end;
}

void VKScratchBufferAllocator::CopyToDeviceLocal(VKScratchChunk* chunk, VKCommandBuffer* commandBuffer)
{
    const uint32_t end = Flush(chunk);
    if (!m_Mirror || end <= chunk->copiedEnd || commandBuffer == nullptr)
        return;
    VkBufferCopy region = {};
    region.srcOffset = chunk->copiedEnd;
    region.dstOffset = chunk->copiedEnd;
    region.size = end - chunk->copiedEnd;
    commandBuffer->CopyBuffer(chunk->upload->GetBuffer(), chunk->deviceLocal->GetBuffer(), 1, &region);
    chunk->copiedEnd = end;
    chunk->upload->GetFenceValue() = commandBuffer->GetFenceValue();
    chunk->deviceLocal->GetFenceValue() = commandBuffer->GetFenceValue();
}

void VKScratchBufferAllocator::FlushAllocation(const VKScratchAllocation& allocation)
{
    if (!m_NeedsFlush.load(std::memory_order_acquire) || allocation.data == nullptr || allocation.upload == nullptr || allocation.size == 0)
        return;
    QueueFlush(allocation.upload, static_cast<uint64_t>(allocation.offset), static_cast<uint64_t>(allocation.offset) + allocation.size);
}

void VKScratchBufferAllocator::FlushLocked()
{
    if (!m_NeedsFlush.load(std::memory_order_acquire))
        return;
    MutexAutoLock lock(m_Mutex);
    if (VKScratchChunk* chunk = m_Current.load(std::memory_order_acquire))
        Flush(chunk);
}

void VKScratchBufferAllocator::CopyToDeviceLocalLocked(VKCommandBuffer* commandBuffer)
{
    MutexAutoLock lock(m_Mutex);
    if (VKScratchChunk* chunk = m_Current.load(std::memory_order_acquire))
        CopyToDeviceLocal(chunk, commandBuffer);
}
