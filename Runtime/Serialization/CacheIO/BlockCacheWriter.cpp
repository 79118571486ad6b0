/*
 * Moves the writer between blocks of its target and splits data that does not end strictly inside
 * the pinned one. Init pins block 0, writes swap pins through SetPosition, and Finish releases the
 * last pin before completing the target. Positions are derived from the pinned block's index and
 * begin, so those two must change together.
 */
#include "Runtime/Serialization/CacheIO/BlockCacheWriter.h"

#include <algorithm>

#include "Runtime/Serialization/CacheIO/CacheWriterBase.h"

void BlockCacheWriter::Init(CacheWriterBase& writer)
{
    m_Writer = &writer;
    m_BlockIndex = 0;
    m_Writer->LockCacheBlock(0, &m_Begin, &m_End);
    m_Current = m_Begin;
}

bool BlockCacheWriter::Finish()
{
    // Taken before the index becomes -1, which would spoil the calculation.
    const uint64_t position = GetPosition();
    m_Writer->UnlockCacheBlock(m_BlockIndex);
    m_BlockIndex = -1;
    return m_Writer->CompleteWriting(position);
}

uint64_t BlockCacheWriter::GetPosition() const
{
    return static_cast<uint64_t>(m_Current - m_Begin) + static_cast<uint64_t>(m_BlockIndex) * m_Writer->GetCacheSize();
}

void BlockCacheWriter::SetPosition(uint64_t position)
{
    const uint64_t blockSize = m_Writer->GetCacheSize();
    const int32_t blockIndex = static_cast<int32_t>(position / blockSize);
    if (blockIndex != m_BlockIndex)
    {
        // Unlocked under the old index, before it is replaced.
        m_Writer->UnlockCacheBlock(m_BlockIndex);
        m_BlockIndex = blockIndex;
        m_Writer->LockCacheBlock(blockIndex, &m_Begin, &m_End);
    }
    m_Current = m_Begin + (position - static_cast<uint64_t>(m_BlockIndex) * blockSize);
}

// With 256-byte blocks, 4 bytes at 254 put 2 in block 0 and 2 at the start of block 1. A count
// above one block size would skip the block in between.
void BlockCacheWriter::WriteAcrossBlocks(const void* source, size_t count)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    const uint64_t position = GetPosition();
    const size_t first = std::min<size_t>(count, static_cast<size_t>(std::max<ptrdiff_t>(m_End - m_Current, 0)));
    if (first != 0)
        std::memcpy(m_Current, bytes, first);
    SetPosition(position + count);
    // The rest of the value lies at the start of the block now pinned.
    const uint64_t blockStart = static_cast<uint64_t>(m_BlockIndex) * m_Writer->GetCacheSize();
    // On an exact fit, such as 4 bytes at 252, both bounds are 256 and nothing is left to copy,
    // but the next block is already pinned.
    const uint64_t from = std::max(position + first, blockStart);
    const uint64_t to = std::min(position + count, blockStart + static_cast<uint64_t>(m_End - m_Begin));
    if (to > from)
        std::memcpy(m_Begin + (from - blockStart), bytes + (from - position), to - from);
}

void BlockCacheWriter::WriteBytes(const void* source, size_t count)
{
    // Strictly greater, as in Write, so filling a block to its end also moves on to the next.
    if (m_End - m_Current > static_cast<ptrdiff_t>(count))
    {
        if (count != 0)
            std::memcpy(m_Current, source, count);
        m_Current += count;
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    const size_t blockSize = static_cast<size_t>(m_Writer->GetCacheSize());
    while (count != 0)
    {
        const size_t piece = std::min(count, blockSize);
        WriteAcrossBlocks(bytes, piece);
        bytes += piece;
        count -= piece;
    }
}

void BlockCacheWriter::Align4()
{
    const uint32_t offset = static_cast<uint32_t>(m_Current - m_Begin);
    // The outer remainder turns 4 into 0 for an aligned offset: 5 gives 3 pads, 8 gives none.
    const uint32_t pads = (4u - offset % 4u) % 4u;
    const uint8_t zero = 0;
    // Going through Write lets the last pad pin the next block when it reaches the end.
    for (uint32_t i = 0; i < pads; ++i)
        Write(zero);
}
