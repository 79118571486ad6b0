#include "Runtime/Core/Threads/ChainedRingBuffer.h"

#include <algorithm>

ChainedRingBuffer::ChainedRingBuffer()
    : BlockingRingBuffer(kModeChainedBlocks, 0, kMemUtility), m_Blocks(kMemUtility)
{
}

ChainedRingBuffer::~ChainedRingBuffer()
{
    FreeBlocks();
}

void ChainedRingBuffer::FreeBlocks()
{
    LightweightLockAutoLock lock(m_BlockListLock);
    for (const Block& block : m_Blocks)
        if (m_FreeBlock != nullptr)
            m_FreeBlock(block.pointer, block.size);
    m_Blocks.clear();
}

void ChainedRingBuffer::Init(uint32_t minimumBlockSize, BlockAllocateCallback allocate, BlockFreeCallback free)
{
    // The blocks still listed came from the old callbacks, so they go back through them.
    Reset();
    m_MinimumBlockSize = minimumBlockSize;
    m_AllocateBlock = allocate;
    m_FreeBlock = free;
}

void ChainedRingBuffer::Reset()
{
    CreateRingSemaphores();
    FreeBlocks();
    ResetCountsAndStates();
    m_ReaderNextBlock = 0;
}

uint32_t ChainedRingBuffer::GetBlockCount()
{
    LightweightLockAutoLock lock(m_BlockListLock);
    return uint32_t(m_Blocks.size());
}

void ChainedRingBuffer::WaitForSpace(uint32_t& start, uint32_t& end)
{
    const uint32_t blockSize = std::max(end - start, m_MinimumBlockSize);
    uint8_t* block = m_AllocateBlock != nullptr ? static_cast<uint8_t*>(m_AllocateBlock(blockSize)) : nullptr;
    // A refused block is neither listed nor announced, so the reader never reads through it; the
    // writer stays on its current block and the caller is refused the item (the next write asks again).
    if (block == nullptr)
        return;
    {
        LightweightLockAutoLock lock(m_BlockListLock);
        // A block the list cannot hold could never be freed; it is given back and refused like one
        // that was never had.
        if (!m_Blocks.push_back(Block{block, blockSize}))
        {
            if (m_FreeBlock != nullptr)
                m_FreeBlock(block, blockSize);
            return;
        }
    }
    m_BlockAvailable.Signal();
    m_Writer.buffer = block;
    m_Writer.position = 0;
    m_Writer.availableEnd = blockSize;
    m_Writer.base += m_Writer.size;
    m_Writer.size = blockSize;
    end -= start;
    start = 0;
}

void ChainedRingBuffer::WaitForData(uint32_t& start, uint32_t& end)
{
    if (end > m_Reader.size)
    {
        Block block{};
        for (;;)
        {
            m_BlockAvailable.WaitForSignal();
            LightweightLockAutoLock lock(m_BlockListLock);
            // A post left over from before a Reset can wake the reader before its block is
            // listed; it then waits for the next post instead of reading past the list.
            if (m_ReaderNextBlock < m_Blocks.size())
            {
                block = m_Blocks[m_ReaderNextBlock++];
                break;
            }
        }
        m_Reader.buffer = block.pointer;
        m_Reader.position = 0;
        m_Reader.availableEnd = 0;
        m_Reader.base += m_Reader.size;
        m_Reader.size = block.size;
        end -= start;
        start = 0;
    }
    BlockingRingBuffer::WaitForData(start, end);
}
