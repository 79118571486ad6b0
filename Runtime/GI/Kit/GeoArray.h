#pragma once
// A growable array of plain values in blocks from the kit's allocator, for the kit's tables that
// change only when something is added or removed (never during a solve). Growth doubles the
// capacity; a failed growth leaves the array as it was and answers false. One owner thread.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/GI/Kit/GeoMemory.h"

namespace Geo
{
template <class T>
class GeoArray
{
    static_assert(std::is_trivially_copyable<T>::value, "the array moves its values by copying bytes");

public:
    explicit GeoArray(const char* description) : m_Description(description) {}
    ~GeoArray() { GeoFree(m_Data, __FILE__, __LINE__, m_Description); }
    GeoArray(const GeoArray&) = delete;
    GeoArray& operator=(const GeoArray&) = delete;

    uint32_t Size() const { return m_Size; }
    bool IsEmpty() const { return m_Size == 0; }
    T* Data() { return m_Data; }
    const T* Data() const { return m_Data; }
    T& operator[](uint32_t index) { return m_Data[index]; }
    const T& operator[](uint32_t index) const { return m_Data[index]; }

    /// Room for `capacity` values without growing; false (unchanged) when the allocator fails.
    bool Reserve(uint32_t capacity)
    {
        if (capacity <= m_Capacity)
            return true;
        T* data = static_cast<T*>(GeoAlignedMalloc(size_t(capacity) * sizeof(T), 16, __FILE__, __LINE__, m_Description));
        if (data == nullptr)
            return false;
        if (m_Size > 0)
            std::memcpy(static_cast<void*>(data), m_Data, size_t(m_Size) * sizeof(T));
        GeoFree(m_Data, __FILE__, __LINE__, m_Description);
        m_Data = data;
        m_Capacity = capacity;
        return true;
    }
    /// Inserts `value` before `index` (at most the size).
    bool Insert(uint32_t index, const T& value)
    {
        if (m_Size == m_Capacity && (m_Size == UINT32_MAX / 2 || !Reserve(m_Capacity == 0 ? 4 : m_Capacity * 2)))
            return false;
        std::memmove(static_cast<void*>(m_Data + index + 1), m_Data + index, size_t(m_Size - index) * sizeof(T));
        m_Data[index] = value;
        ++m_Size;
        return true;
    }
    bool PushBack(const T& value) { return Insert(m_Size, value); }
    /// Removes the value at `index`, keeping the order of the rest.
    void Erase(uint32_t index)
    {
        std::memmove(static_cast<void*>(m_Data + index), m_Data + index + 1, size_t(m_Size - index - 1) * sizeof(T));
        --m_Size;
    }
    void Clear() { m_Size = 0; }

private:
    const char* m_Description;
    T* m_Data = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_Capacity = 0;
};
} // namespace Geo
