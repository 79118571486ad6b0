#pragma once
// Temporary memory that jobs on any thread take and free within a few frames ("ALLOC_TEMP_JOB",
// "ALLOC_TEMP_BACKGROUND_JOB"). Blocks fill front to back by atomic reservation and are reused
// whole once all their allocations are freed. Lock-free but for changing the current block.
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/BaseAllocator.h"

class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    /// At most `maxBlocks` (up to 256) blocks of `blockSize` bytes, created on demand; the first
    /// is created at once. Any thread may use the allocator.
    ThreadsafeLinearAllocator(size_t blockSize, int32_t maxBlocks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    /// See BaseAllocator; what fits no block is served under TempOverflow.
    void* Allocate(size_t size, size_t alignment) override;
    /// See BaseAllocator; a block that is large enough and aligned stays where it is.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    /// Reports a foreign or already freed pointer and leaves it alone.
    void Deallocate(void* pointer) override;
    /// Deallocate, and true.
    bool TryDeallocate(void* pointer) override;
    /// See BaseAllocator.
    bool Contains(const void* pointer) const override;
    /// The size requested for the block.
    size_t GetPtrSize(const void* pointer) const override;
    /// Used bytes of the blocks that hold live allocations.
    size_t GetAllocatedMemorySize() const override;
    /// Created blocks times the block size.
    size_t GetReservedMemorySize() const override;
    /// Main thread, once per frame: advances the frame slot and warns about old allocations.
    void FrameMaintenance(bool cleanup) override;

private:
    struct BlockEntry;
    static constexpr int kFrameSlots = 4;

    /// Under m_Mutex. False when no block can be made current.
    bool MakeBlockCurrent();
    void* OverflowAllocate(size_t size, size_t alignment, size_t reservation);

    BlockEntry* m_Blocks;
    std::atomic<int32_t> m_CurrentBlock;
    std::atomic<int32_t> m_NumBlocks;
    std::atomic<int32_t> m_OverflowCount;
    uint32_t m_BlockSize;
    int32_t m_MaxBlocks;
    mutable Mutex m_Mutex;
    std::atomic<uint32_t> m_FrameSlot;
    std::atomic<int32_t> m_FrameSlotAllocations[kFrameSlots];
};
