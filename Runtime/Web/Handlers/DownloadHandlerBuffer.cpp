/*
 * Collects a response body in one growing array. An announced length may reserve room first, and
 * each arriving piece grows the array further if needed. Both paths hold m_DataMutex and then copy
 * the new capacity into m_Capacity, which progress reads without the lock.
 */
#include "Runtime/Web/Handlers/DownloadHandlerBuffer.h"

#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"

DownloadHandlerBuffer* DownloadHandlerBuffer::Create()
{
    void* block = AllocateMemory(sizeof(DownloadHandlerBuffer), alignof(DownloadHandlerBuffer), kMemWebRequest);
    return block != nullptr ? new (block) DownloadHandlerBuffer() : nullptr;
}

DownloadHandlerBuffer::DownloadHandlerBuffer() : m_Data(kMemWebRequest) {}

uint64_t DownloadHandlerBuffer::OnReceiveData(const void* data, uint64_t length)
{
    if (length == 0)
        return 0;
    MutexAutoLock lock(m_DataMutex);
    const uint64_t oldSize = m_Data.size();
    // Subtracting keeps the check itself from overflowing; oldSize stays within SIZE_MAX / 2
    // because every append passes this test.
    if (length > SIZE_MAX / 2 - oldSize)
        return 0;
    const size_t newSize = static_cast<size_t>(oldSize + length);
    if (newSize > m_Data.capacity())
    {
        // With capacity 100 and size 90, 30 more bytes reserve 200, while 150 more reserve 240,
        // since doubling would not be enough.
        const size_t doubled = m_Data.capacity() * 2;
        if (!m_Data.reserve(doubled > newSize ? doubled : newSize, kAllocateOptionReturnNullIfOutOfMemory))
            return 0;
        m_Capacity.store(m_Data.capacity(), std::memory_order_relaxed);
    }
    m_Data.resize_uninitialized(newSize);
    std::memcpy(m_Data.data() + oldSize, data, static_cast<size_t>(length));
    AddBytesReceived(length);
    return length;
}

void DownloadHandlerBuffer::OnReceiveContentLength(uint64_t length)
{
    const uint64_t reserved = length < kMaxReservedLength ? length : kMaxReservedLength;
    MutexAutoLock lock(m_DataMutex);
    if (reserved <= m_Data.capacity())
        return;
    // A refused reservation is no failure: the data still grows the buffer as it arrives.
    if (m_Data.reserve(static_cast<size_t>(reserved), kAllocateOptionReturnNullIfOutOfMemory))
        m_Capacity.store(m_Data.capacity(), std::memory_order_relaxed);
}
