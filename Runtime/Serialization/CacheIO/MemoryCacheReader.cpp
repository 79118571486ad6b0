/*
 * Copies straight out of the borrowed array without pinning blocks; the caller keeps position +
 * size within the array.
 */
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Memory/Containers/String.h"

void MemoryCacheReader::Read(void* destination, uint64_t position, uint64_t size)
{
    if (size != 0)
        std::memcpy(destination, m_Data.data() + position, size);
}

core::string MemoryCacheReader::GetPathName() const
{
    return core::string("MemoryStream");
}
