#include "Runtime/Objects/Cloning/CloneMemoryWriter.h"

#include <cstring>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"

CloneMemoryWriter::~CloneMemoryWriter()
{
    for (int32_t i = 0; i < m_BlockCount; ++i)
        FreeMemory(m_Blocks[i], m_Label);
    FreeMemory(m_Blocks, m_Label);
}

void CloneMemoryWriter::ReserveTable(int32_t count)
{
    if (count <= m_TableCapacity)
        return;
    int32_t capacity = m_TableCapacity == 0 ? 8 : m_TableCapacity;
    while (capacity < count)
        capacity *= 2;
    m_Blocks = static_cast<uint8_t**>(
        ReallocateMemory(m_Blocks, size_t(capacity) * sizeof(uint8_t*), alignof(uint8_t*), m_Label));
    m_TableCapacity = capacity;
}

void CloneMemoryWriter::LockCacheBlock(int32_t blockIndex, uint8_t** begin, uint8_t** end)
{
    if (blockIndex >= m_BlockCount)
    {
        ReserveTable(blockIndex + 1);
        for (; m_BlockCount <= blockIndex; ++m_BlockCount)
        {
            // New blocks start zeroed, so bytes a writer skips read as zero; a kept block's old bytes
            // past the completed size are never read (the reader stops at that size).
            m_Blocks[m_BlockCount] = static_cast<uint8_t*>(AllocateMemory(kBlockSize, 16, m_Label));
            std::memset(m_Blocks[m_BlockCount], 0, kBlockSize);
        }
    }
    *begin = m_Blocks[blockIndex];
    *end = *begin + kBlockSize;
    ++m_LockCount;
}

bool CloneMemoryWriter::CompleteWriting(uint64_t size)
{
    const int32_t keep = int32_t(size / kBlockSize) + 1;
    // A size that ends exactly on a block boundary was never pinned beyond it: the block after
    // it is made here so that the kept count is always size / 256 + 1.
    if (keep > m_BlockCount)
    {
        uint8_t* begin;
        uint8_t* end;
        LockCacheBlock(keep - 1, &begin, &end);
        UnlockCacheBlock(keep - 1);
    }
    for (int32_t i = keep; i < m_BlockCount; ++i)
        FreeMemory(m_Blocks[i], m_Label);
    m_BlockCount = keep;
    m_Size = size;
    return true;
}

core::string CloneMemoryWriter::GetPathName() const
{
    return core::string("MemoryStream");
}
