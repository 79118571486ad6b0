#pragma once
// A chain of fixed-size blocks for writers that must never move what they already wrote: when the
// writer reaches the end of its block it asks NewBlock for the next place to write. The writer
// holds its own write position and end; the arena learns how far it got at each NewBlock call.
// No lock: one thread at a time.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class BlockArena
{
public:
    /// One block of the chain.
    struct Block
    {
        uint8_t* m_Start;
        uint64_t m_Used;
        uint64_t m_Size;
    };

    /// An arena whose blocks hold blockSize bytes under the label; no block is taken yet.
    BlockArena(MemLabelIdentifier label, uint64_t blockSize);
    BlockArena(const BlockArena&) = delete;
    BlockArena& operator=(const BlockArena&) = delete;
    /// Frees every block.
    ~BlockArena();

    /// Called when the write position has reached `end`. Records how far the current block was
    /// written (when end is not null), then resumes the current block unless needNew is set and the
    /// block is full, else starts a new one. Sets end to the block's end and returns the write
    /// position. Null, with end and the chain unchanged, when a new block cannot be obtained.
    uint8_t* NewBlock(uint8_t*& end, bool needNew);

    /// Appends the decimal text of a value ("%i" and "%u" of narrow integers widened to 32 bits,
    /// "%lli", "%llu", "%f" of floats and doubles; at most 254 characters) after the arena's text
    /// and returns the arena, so appends chain. Text already written never moves.
    static BlockArena& AppendDecimal(BlockArena& arena, int8_t value);
    static BlockArena& AppendDecimal(BlockArena& arena, int16_t value);
    static BlockArena& AppendDecimal(BlockArena& arena, int32_t value);
    static BlockArena& AppendDecimal(BlockArena& arena, int64_t value);
    static BlockArena& AppendDecimal(BlockArena& arena, uint8_t value);
    static BlockArena& AppendDecimal(BlockArena& arena, uint16_t value);
    static BlockArena& AppendDecimal(BlockArena& arena, uint32_t value);
    static BlockArena& AppendDecimal(BlockArena& arena, uint64_t value);
    static BlockArena& AppendDecimal(BlockArena& arena, float value);
    static BlockArena& AppendDecimal(BlockArena& arena, double value);
    /// Appends `length` bytes of text.
    static BlockArena& AppendText(BlockArena& arena, const char* text, size_t length);

    /// Bytes used in the blocks before the current one.
    uint64_t GetCompletedBytes() const { return m_CompletedBytes; }
    uint64_t GetBlockSize() const { return m_BlockSize; }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    /// The block at index, first taken first.
    const Block& GetBlock(size_t index) const { return m_Blocks[index]; }

private:
    uint64_t m_CompletedBytes;
    uint64_t m_BlockSize;
    dynamic_array<Block> m_Blocks;
};
