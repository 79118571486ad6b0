#pragma once
// Short-lived pieces of persistently mapped buffer memory for data the CPU writes once per draw
// or frame: dynamic vertex and index data and constant-buffer contents. Memory comes in chunks,
// each one Vulkan buffer; an allocation bumps the current chunk's end with one atomic add. A full
// chunk is retired with the fence value of the work that reads it and reused only once that
// fence has completed.
//
//     VKScratchAllocation piece = scratch.Allocate(size, fenceValue);
//     if (piece.data == nullptr)
//         return;                        // no memory: skip the draw
//     memcpy(piece.data, vertices, size);
//     scratch.FlushAllocation(piece);    // non-coherent memory: this piece reaches the GPU
//
// Allocation runs on several threads at once; chunk changes, retirement, flushes and mirror
// copies run under the allocator's mutex.
#include <atomic>
#include <cstdint>
#include <vector>
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

class VKBufferAllocator;
class VKBufferResource;
class VKCommandBuffer;
class VKMappedRangeFlusher;

/// The result; data null and size 0 when the allocation failed.
struct VKScratchAllocation
{
    void* data = nullptr;
    /// The buffer the GPU reads: the device-local mirror when mirroring is on.
    VkBuffer buffer = VK_NULL_HANDLE;
    int64_t offset = 0;
    /// The size asked for, before alignment.
    uint64_t size = 0;
    /// The mapped buffer written, for flushing this piece alone.
    VKBufferResource* upload = nullptr;
};

struct VKScratchChunk
{
    uint32_t capacity = 0;
    /// Bytes handed out; a failed attempt leaves it beyond capacity, never rolled back.
    std::atomic<int64_t> allocatedEnd{0};
    uint32_t copiedEnd = 0;
    uint32_t flushedEnd = 0;
    VKBufferResource* upload = nullptr;
    VKBufferResource* deviceLocal = nullptr;
    uint8_t* mapped = nullptr;
};

class VKScratchBufferAllocator
{
public:
    /// Requests from this size on are refused: the growth rule multiplies by four in 32 bits.
    static constexpr uint64_t kMaxRequest = 1ull << 29;

    /// memoryMode 1 prefers host-cached memory where the device has it; alignment is a power of two.
    VKScratchBufferAllocator(VKBufferAllocator& bufferAllocator, VkBufferUsageFlags usage, uint32_t firstChunkSize,
        bool mirrorToDeviceLocal, uint32_t alignment, uint32_t memoryMode, VKMappedRangeFlusher& flusher);
    ~VKScratchBufferAllocator();
    VKScratchBufferAllocator(const VKScratchBufferAllocator&) = delete;
    VKScratchBufferAllocator& operator=(const VKScratchBufferAllocator&) = delete;

    VKScratchAllocation Allocate(uint64_t size, uint64_t fenceValue);
    /// As Allocate; a chunk change copies the retired chunk to its mirror through `commandBuffer`.
    VKScratchAllocation AllocateWithCommandBuffer(uint64_t size, VKCommandBuffer* commandBuffer, uint64_t fenceValue);
    /// Hands the written piece's range to the flusher when the memory is not coherent. Writers
    /// call it once their data is complete, so that a bulk flush that ran while they were still
    /// writing cannot leave their late writes unflushed.
    void FlushAllocation(const VKScratchAllocation& allocation);
    void FlushLocked();
    /// `commandBuffer` may be null only while mirroring is off.
    void CopyToDeviceLocalLocked(VKCommandBuffer* commandBuffer);

    bool NeedsFlush() const { return m_NeedsFlush.load(std::memory_order_acquire); }
    /// Counts every change of the current chunk. A piece kept to be handed out later piece by piece is
    /// still inside a chunk that is neither retired nor reused while this count is unchanged.
    uint64_t GetChunkChanges() const { return m_ChunkChanges.load(std::memory_order_acquire); }
    /// Read-only views for tests and the device's statistics.
    const VKScratchChunk* GetCurrentChunk() const { return m_Current.load(std::memory_order_acquire); }
    size_t GetRetiredChunkCount() const { return m_Retired.size() - m_RetiredHead; }

private:
    VKScratchAllocation AllocateImpl(uint64_t size, VKCommandBuffer* commandBuffer, uint64_t fenceValue);
    bool TryTake(VKScratchChunk* chunk, uint64_t aligned, uint64_t size, VKScratchAllocation& result);
    uint32_t Flush(VKScratchChunk* chunk);
    void CopyToDeviceLocal(VKScratchChunk* chunk, VKCommandBuffer* commandBuffer);
    VKScratchChunk* AcquireChunk(uint32_t minimumSize);
    VKScratchChunk* CreateChunk(uint32_t size);
    /// `onDeviceThread` false: the chunk changes on whichever thread allocates.
    void ReleaseBuffer(VKBufferResource* buffer, bool onDeviceThread);
    void DestroyChunk(VKScratchChunk* chunk, bool onDeviceThread);
    void ReleaseRetiredChunks(bool onDeviceThread);
    void QueueFlush(VKBufferResource* upload, uint64_t start, uint64_t end);

    std::atomic<VKScratchChunk*> m_Current{nullptr};
    std::atomic<uint64_t> m_ChunkChanges{0};
    /// Retired chunks oldest first, from `m_RetiredHead` on: a queue over a vector that keeps its
    /// storage, since a double-ended queue allocated and freed a block of its own now and then as
    /// chunks went round every frame.
    std::vector<VKScratchChunk*> m_Retired;
    size_t m_RetiredHead = 0;
    /// Records of chunks whose buffers went back. An allocation that read `m_Current` just
    /// before its chunk changed may still add to the record's end, so records live as long as
    /// the allocator and are reused for new chunks.
    std::vector<VKScratchChunk*> m_FreeRecords;
    uint32_t m_MemoryMode;
    bool m_Mirror;
    VKBufferAllocator& m_BufferAllocator;
    VkBufferUsageFlags m_Usage;
    Mutex m_Mutex;
    uint32_t m_Alignment;
    /// Decided by the first chunk that could be made: every chunk has the same kind of memory.
    std::atomic<bool> m_NeedsFlush{false};
    bool m_FlushDecided = false;
    /// Capacity of the last chunk made current, for the retry after a chunk could not be made.
    uint32_t m_LastCapacity = 0;
    VKMappedRangeFlusher& m_Flusher;
};
