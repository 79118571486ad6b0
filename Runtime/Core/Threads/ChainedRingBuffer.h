#pragma once
// A ring that never makes its writer wait: when an item does not fit in the current block, the
// writer allocates a new block (at least the minimum block size, larger for a larger item) and
// chains it; the reader follows the chain block by block. Blocks stay until Reset, Init or
// destruction, which free them all. One writer thread and one reader thread, as for
// BlockingRingBuffer.
#include <cstdint>

#include "Runtime/Core/Threads/BlockingRingBuffer.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

/// The chained-blocks ring (see the file comment).
class ChainedRingBuffer : public BlockingRingBuffer
{
public:
    /// Supplies a block of `size` bytes.
    using BlockAllocateCallback = void* (*)(uint32_t size);
    /// Takes back a block made by the allocate callback.
    using BlockFreeCallback = void (*)(void* block, uint32_t size);

    /// An empty chain; call Init before use.
    ChainedRingBuffer();
    /// Frees every block with the free callback. Both sides must have stopped.
    ~ChainedRingBuffer() override;

    /// Frees the chain and starts empty with new parameters. Neither side active.
    void Init(uint32_t minimumBlockSize, BlockAllocateCallback allocate, BlockFreeCallback free);
    /// Frees the chain and starts empty with the current parameters. Neither side active.
    void Reset();

    /// The smallest block the chain allocates.
    uint32_t GetMinimumBlockSize() const { return m_MinimumBlockSize; }

    /// Number of blocks in the chain. Writer thread, or neither side active.
    uint32_t GetBlockCount();

protected:
    /// See BlockingRingBuffer; moves the reader to the next block of the chain, waiting for it.
    void WaitForData(uint32_t& start, uint32_t& end) override;
    /// See BlockingRingBuffer; chains a new block and never waits (a refused block changes nothing).
    void WaitForSpace(uint32_t& start, uint32_t& end) override;

private:
    struct Block
    {
        uint8_t* pointer;
        uint32_t size;
    };

    void FreeBlocks();

    Semaphore m_BlockAvailable;
    LightweightLock m_BlockListLock;
    dynamic_array<Block> m_Blocks;
    uint32_t m_ReaderNextBlock = 0;
    uint32_t m_MinimumBlockSize = 0;
    BlockAllocateCallback m_AllocateBlock = nullptr;
    BlockFreeCallback m_FreeBlock = nullptr;
};
