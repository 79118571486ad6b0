/*
 * Grows and releases the block behind a list of integers; a failed Resize changes nothing but the
 * failure mark.
 */
#include "Runtime/Navigation/Building/IntArray.h"

#include <cstring>

#include "Runtime/Navigation/Building/BuildAllocator.h"

namespace NavBuild
{
IntArray::~IntArray()
{
    BuildFree(m_Data);
}

bool IntArray::Resize(int32_t n)
{
    if (n < 0)
    {
        m_Failed = true;
        return false;
    }
    if (n > m_Capacity)
    {
        int64_t capacity = m_Capacity == 0 ? n : m_Capacity;
        // From capacity 256, n = 600 gives 512, then 1024. The 64-bit type keeps the last doubling
        // from overflowing.
        while (capacity < n)
            capacity *= 2;
        if (capacity > INT32_MAX)
            capacity = INT32_MAX;
        int32_t* data = static_cast<int32_t*>(BuildAlloc(size_t(capacity) * sizeof(int32_t), kBuildAllocTemporary));
        if (data == nullptr)
        {
            m_Failed = true;
            return false;
        }
        if (m_Size > 0)
            std::memcpy(data, m_Data, size_t(m_Size) * sizeof(int32_t));
        // Freed only after the copy, so a failed allocation leaves the old contents usable.
        BuildFree(m_Data);
        m_Data = data;
        m_Capacity = int32_t(capacity);
    }
    m_Size = n;
    return true;
}
} // namespace NavBuild
