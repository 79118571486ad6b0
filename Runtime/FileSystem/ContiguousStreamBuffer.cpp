#include "Runtime/FileSystem/ContiguousStreamBuffer.h"

#include <algorithm>
#include <cstring>

ContiguousStreamBuffer::ContiguousStreamBuffer(MemLabelIdentifier label, void* bytes, uint64_t length, bool takeOwnership)
    : StreamBuffer(label), m_DataLabel(static_cast<MemLabelIdentifier>(label)), m_Data(nullptr), m_Size(0), m_Capacity(0), m_Owned(true)
{
    if (bytes != nullptr)
    {
        m_Data = static_cast<uint8_t*>(bytes);
        m_Size = length;
        m_Capacity = length;
        m_Owned = takeOwnership;
    }
    else if (length != 0)
        Reserve(length);
}

ContiguousStreamBuffer::~ContiguousStreamBuffer()
{
    if (m_Owned)
        FreeMemory(m_Data, m_DataLabel);
}

bool ContiguousStreamBuffer::Reserve(uint64_t capacity)
{
    if (capacity <= m_Capacity && m_Owned)
        return true;
    if (capacity > SIZE_MAX / 2)
        return false;
    capacity = std::max(capacity, m_Capacity);
    uint8_t* block = static_cast<uint8_t*>(AllocateMemory(static_cast<size_t>(capacity), 16, m_DataLabel,
        kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (block == nullptr)
        return false;
    if (m_Size != 0)
        std::memcpy(block, m_Data, static_cast<size_t>(m_Size));
    if (m_Owned)
        FreeMemory(m_Data, m_DataLabel);
    m_Data = block;
    m_Capacity = capacity;
    m_Owned = true;
    return true;
}

bool ContiguousStreamBuffer::LockData(void*& data)
{
    m_Mutex.Lock();
    data = m_Size != 0 ? m_Data : nullptr;
    return true;
}

void ContiguousStreamBuffer::UnlockData(void*)
{
    m_Mutex.Unlock();
}

uint64_t ContiguousStreamBuffer::ReadAt(uint64_t position, uint64_t size, void* buffer)
{
    MutexAutoLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    const uint64_t count = std::min(size, m_Size - position);
    std::memcpy(buffer, m_Data + position, static_cast<size_t>(count));
    return count;
}

uint64_t ContiguousStreamBuffer::WriteAt(uint64_t position, uint64_t size, const void* data)
{
    MutexAutoLock lock(m_Mutex);
    if (size == 0 || position + size < position)
        return 0;
    uint64_t end = position + size;
    if (!m_Owned)
    {
        if (position >= m_Capacity)
            return 0;
        end = std::min(end, m_Capacity);
    }
    else if (end > m_Capacity && !Reserve(std::max(end, m_Capacity * 2)))
        return 0;
    if (position > m_Size)
        std::memset(m_Data + m_Size, 0, static_cast<size_t>(position - m_Size));
    std::memcpy(m_Data + position, data, static_cast<size_t>(end - position));
    m_Size = std::max(m_Size, end);
    return end - position;
}

void ContiguousStreamBuffer::SetSize(uint64_t size)
{
    MutexAutoLock lock(m_Mutex);
    if (size > m_Capacity && !Reserve(size))
        return;
    if (size > m_Size)
        std::memset(m_Data + m_Size, 0, static_cast<size_t>(size - m_Size));
    m_Size = size;
}

uint64_t ContiguousStreamBuffer::GetSize()
{
    MutexAutoLock lock(m_Mutex);
    return m_Size;
}

StreamBuffer* ContiguousStreamBuffer::Clone()
{
    MutexAutoLock lock(m_Mutex);
    ContiguousStreamBuffer* copy = CreateRefCounted<ContiguousStreamBuffer>(kMemFile, nullptr, m_Size, false);
    if (copy == nullptr)
        return nullptr;
    if (m_Size != 0)
        copy->WriteAt(0, m_Size, m_Data);
    return copy;
}
