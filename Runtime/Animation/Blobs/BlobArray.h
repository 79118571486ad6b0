#pragma once
// The two array forms of animation blobs. A blob array is an element count and an OffsetPtr to the
// first element, the elements carved from the blob's allocator; a static vector is an inline array
// of fixed capacity whose stored count is always its capacity.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/OffsetPtr.h"

template<typename T>
struct BlobArray
{
    uint32_t m_Count = 0;
    OffsetPtr<T> m_Data;

    uint32_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    T* data() const { return m_Data.Get(); }
    T& operator[](size_t index) const { return m_Data.Get()[index]; }
    T* begin() const { return m_Data.Get(); }
    T* end() const { return m_Data.Get() + m_Count; }
};

/// Points `array` at `count` zero-filled elements carved from `allocator` at alignment 4 (the
/// element's own alignment when larger); count 0 gives a null pointer, not an empty allocation.
/// False (array emptied) when the allocator has no room.
template<typename T>
bool AllocateBlobArray(BlobArray<T>& array, uint32_t count, BlobAllocator& allocator)
{
    array.m_Count = 0;
    array.m_Data.Set(nullptr);
    if (count == 0)
        return true;
    const size_t alignment = alignof(T) > 4 ? alignof(T) : 4;
    void* memory = allocator.Allocate(static_cast<size_t>(count) * sizeof(T), alignment);
    if (memory == nullptr)
        return false;
    std::memset(memory, 0, static_cast<size_t>(count) * sizeof(T));
    array.m_Data.Set(static_cast<T*>(memory));
    array.m_Count = count;
    return true;
}

/// The operations on records of one count and one pointer to 32-bit entries.
template<typename T>
bool BlobArrayInitZero(BlobArray<T>& array, uint32_t count, BlobAllocator& allocator)
{
    static_assert(sizeof(T) == 4, "one-array records hold 32-bit entries");
    return AllocateBlobArray(array, count, allocator);
}

/// The first `count` entries into `buffer`, never more than the record holds.
template<typename T>
void BlobArrayCopyOut(const BlobArray<T>& array, uint32_t count, T* buffer)
{
    static_assert(sizeof(T) == 4, "one-array records hold 32-bit entries");
    const uint32_t copied = count < array.m_Count ? count : array.m_Count;
    if (copied != 0)
        std::memcpy(buffer, array.data(), sizeof(T) * copied);
}

template<typename T>
float BlobArrayElement(const BlobArray<T>& array, uint32_t index)
{
    static_assert(sizeof(T) == 4, "one-array records hold 32-bit entries");
    return static_cast<float>(array[index]);
}

/// Frees the entries and empties the record, which stays where it is.
template<typename T>
void BlobArrayFreeData(BlobArray<T>& array, BlobAllocator& allocator)
{
    if (!array.m_Data.IsNull())
        allocator.Deallocate(array.data());
    array.m_Data.Set(nullptr);
    array.m_Count = 0;
}

template<typename T, uint32_t Capacity>
struct StaticVector
{
    static constexpr uint32_t kCapacity = Capacity;
    T m_Data[Capacity] = {};

    static constexpr uint32_t size() { return Capacity; }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T& operator[](size_t index) { return m_Data[index]; }
    const T& operator[](size_t index) const { return m_Data[index]; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + Capacity; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + Capacity; }
};
