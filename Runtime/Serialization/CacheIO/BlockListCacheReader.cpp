/*
 * Serves reads from a borrowed table of block addresses: Read goes through ReadFromCacheBlocks,
 * which calls back into LockCacheBlock for each block the range touches.
 */
#include "Runtime/Serialization/CacheIO/BlockListCacheReader.h"

#include <algorithm>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/CacheIO/ReadFromCacheBlocks.h"

void BlockListCacheReader::Read(void* destination, uint64_t position, uint64_t size)
{
    ReadFromCacheBlocks(*this, destination, position, size);
}

void BlockListCacheReader::LockCacheBlock(int32_t blockIndex, uint8_t** begin, uint8_t** end)
{
    const int64_t first = static_cast<int64_t>(blockIndex) * static_cast<int64_t>(m_BlockSize);
    // The last block may be only partly valid: with length 300 and blocks of 256, block 1 has 44
    // bytes left, so its end is begin + 44.
    const int64_t left = static_cast<int64_t>(m_Length) - first;
    // Past the last block there is no address in the table to hand out.
    if (blockIndex < 0 || left <= 0)
    {
        *begin = nullptr;
        *end = nullptr;
        return;
    }
    *begin = m_Blocks[blockIndex];
    *end = *begin + static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(m_BlockSize), left));
}

core::string BlockListCacheReader::GetPathName() const
{
    return core::string("none");
}
