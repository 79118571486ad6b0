#pragma once
// The process-wide pool of 128 KiB chunks behind the job devices' chained command queues: chunks
// of exactly the chunk size are recycled through a lock-free stack; any other size comes from and
// returns to the general allocator. Any thread.
#include <atomic>
#include <cstdint>

class AtomicStack;
class ChainedRingBuffer;

class JobStreamChunkPool
{
public:
    static constexpr uint32_t kDefaultChunkSize = 131072;
    static constexpr uint32_t kMinimumChunkSize = 65536;

    /// A pool of chunks of `chunkSize` bytes (at least 64 KiB).
    explicit JobStreamChunkPool(uint32_t chunkSize = kDefaultChunkSize);
    /// Drains the pool; every chunk handed out must have come back.
    ~JobStreamChunkPool();
    JobStreamChunkPool(const JobStreamChunkPool&) = delete;
    JobStreamChunkPool& operator=(const JobStreamChunkPool&) = delete;

    /// A block of `size` bytes: a recycled or new chunk when size is the chunk size.
    void* Allocate(uint32_t size);
    /// Takes back a block from Allocate with the same size.
    void Free(void* block, uint32_t size);
    /// Frees every pooled chunk.
    void Drain();

    uint32_t GetChunkSize() const { return m_ChunkSize; }
    /// Chunks the pool owns (pooled or handed out).
    int32_t GetOwnedChunkCount() const { return m_OwnedChunks.load(std::memory_order_acquire); }
    /// Debug fills: 0xA9 into handed-out blocks, 0xDE into returned ones.
    void SetDebugFill(bool fillAllocated, bool fillFreed) { m_FillAllocated = fillAllocated; m_FillFreed = fillFreed; }

private:
    AtomicStack* m_FreeChunks = nullptr;
    AtomicStack* m_SpareNodes = nullptr;
    std::atomic<int32_t> m_OwnedChunks{0};
    std::atomic<uint64_t> m_Calls{0};
    std::atomic<uint64_t> m_Allocations{0};
    std::atomic<uint64_t> m_Frees{0};
    uint32_t m_ChunkSize;
    bool m_FillAllocated = false;
    bool m_FillFreed = false;
};

/// The process-wide pool (made at runtime initialisation); null before and after.
JobStreamChunkPool* GetJobStreamChunkPool();
/// Puts a job device's queue in chained mode with the process-wide pool's chunks.
void ConfigureJobStreamQueue(ChainedRingBuffer& queue);
