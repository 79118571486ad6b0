/*
 * Bytes are appended at the length and taken from a separate read position, so data can be read
 * back while more is written. Whether the constructor got a buffer decides who owns the memory,
 * and with that whether Write may grow it and the destructor frees it. A refused write changes no
 * state.
 */
#include "Runtime/Physics/Kit/KitMemoryStream.h"

#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"

KitMemoryStream::KitMemoryStream(uint8_t* buffer, uint32_t size, MemLabelIdentifier label)
    : m_OwnsBuffer(buffer == nullptr), m_Label(label)
{
    if (buffer != nullptr)
    {
        // A wrapped block is data to read: its length is its size.
        m_Buffer = buffer;
        m_Capacity = size;
        m_Length = size;
        return;
    }
    if (size != 0)
    {
        // On failure the capacity stays 0, so the first write tries to allocate again.
        m_Buffer = static_cast<uint8_t*>(AllocateMemory(size, 16, label, kAllocateOptionReturnNullIfOutOfMemory));
        m_Capacity = m_Buffer != nullptr ? size : 0;
    }
}

KitMemoryStream::~KitMemoryStream()
{
    if (m_OwnsBuffer)
        FreeMemory(m_Buffer, m_Label);
}

uint32_t KitMemoryStream::Write(const void* source, uint32_t count)
{
    // The sum is 64-bit and cannot wrap. A write that would exactly fill the buffer grows it too:
    // 4000 + 96 against 4096 leads to 8192.
    if (static_cast<uint64_t>(m_Length) + count >= m_Capacity)
    {
        if (!m_OwnsBuffer)
        {
            ReportError("KitMemoryStream::Write: a stream over the caller's memory cannot grow; the write is refused");
            return 0;
        }
        const uint64_t increment = count <= 4096 ? 4096 : 2ull * count;
        const uint64_t capacity = m_Capacity + increment;
        if (capacity > UINT32_MAX)
        {
            ReportError("KitMemoryStream::Write: the stream would exceed 4 GiB; the write is refused");
            return 0;
        }
        // The old buffer is kept until its bytes are copied, so a failed growth loses nothing.
        uint8_t* grown = static_cast<uint8_t*>(AllocateMemory(capacity, 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory));
        if (grown == nullptr)
        {
            ReportError("KitMemoryStream::Write: out of memory; the write is refused");
            return 0;
        }
        if (m_Length != 0)
            std::memcpy(grown, m_Buffer, m_Length);
        FreeMemory(m_Buffer, m_Label);
        m_Buffer = grown;
        m_Capacity = static_cast<uint32_t>(capacity);
    }
    if (count != 0)
        std::memcpy(m_Buffer + m_Length, source, count);
    m_Length += count;
    return count;
}

uint32_t KitMemoryStream::Read(void* destination, uint32_t count)
{
    // Bounded by what was written (or wrapped): bytes past the length were never set.
    const uint32_t available = m_Length - m_ReadPosition;
    // The read position never passes the length, so the subtraction above cannot wrap.
    if (count > available)
        count = available;
    if (count != 0)
        std::memcpy(destination, m_Buffer + m_ReadPosition, count);
    m_ReadPosition += count;
    return count;
}
