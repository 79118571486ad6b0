/*
 * Grows the borrowed array as blocks are pinned and cuts it to the written size at the end. Growth
 * can move the storage, so bounds from an earlier pin hold only until a later pin grows the array.
 */
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Memory/Containers/String.h"

void MemoryCacheWriter::LockCacheBlock(int32_t blockIndex, uint8_t** begin, uint8_t** end)
{
    const size_t needed = static_cast<uint32_t>(blockIndex + 1) * static_cast<uint32_t>(kBlockSize);
    const size_t size = m_Data.size();
    if (m_Data.capacity() < needed)
        m_Data.reserve(std::max(needed, m_Data.capacity() * 2));
    // Pinning block 2 of a 256-byte array makes it 768 bytes and clears 256 to 767; a block
    // already present keeps its bytes.
    if (size < needed)
    {
        m_Data.resize_uninitialized(needed);
        // A caller may set its position past bytes it never writes: they read as zero.
        std::memset(m_Data.data() + size, 0, needed - size);
    }
    *begin = m_Data.data() + static_cast<size_t>(blockIndex) * kBlockSize;
    *end = *begin + kBlockSize;
    ++m_LockCount;
}

bool MemoryCacheWriter::CompleteWriting(uint64_t size)
{
    if (m_Data.capacity() < size)
        m_Data.reserve(size);
    const size_t previous = m_Data.size();
    m_Data.resize_uninitialized(size);
    if (size > previous)
        std::memset(m_Data.data() + previous, 0, size - previous);
    if (m_Data.owns_data())
        m_Data.shrink_to_fit();
    return true;
}

core::string MemoryCacheWriter::GetPathName() const
{
    return core::string("MemoryStream");
}
