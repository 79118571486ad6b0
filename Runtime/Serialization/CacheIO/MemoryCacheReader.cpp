#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Memory/Containers/String.h"

void MemoryCacheReader::Read(void* destination, uint64_t position, uint64_t size)
{
    if (size != 0)
        std::memcpy(destination, m_Data.data() + position, size);
}

void MemoryCacheReader::LockCacheBlock(int32_t blockIndex, uint8_t** begin, uint8_t** end)
{
    const uint64_t first = static_cast<uint64_t>(blockIndex) * kBlockSize;
    const uint64_t length = m_Data.size();
    if (blockIndex >= 0 && first < length)
    {
        *begin = m_Data.data() + first;
        *end = *begin + static_cast<int32_t>(std::min(length - first, kBlockSize));
    }
    else
    {
        *begin = nullptr;
        *end = nullptr;
    }
    ++m_LockCount;
}

core::string MemoryCacheReader::GetPathName() const
{
    return core::string("MemoryStream");
}
