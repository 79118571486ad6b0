/*
 * Tracks a read and a write position in one fixed allocation. Allocate advances the write position
 * and Release the read position. A block that does not fit before the end starts at offset 0
 * instead, and the tail stays unused for that lap. The lap count then tells the two orders apart,
 * since equal positions can mean empty or still in use. Release stops at the wrap position, so
 * blocks are given back one call each.
 */
#include "Runtime/Rendering/Textures/Streaming/UploadRingBuffer.h"

#include <algorithm>

#include "Runtime/Memory/Allocation.h"

uint64_t NextPowerOfTwo64(uint64_t size)
{
    uint64_t power = 1;
    // The cap keeps the shift from overflowing to 0, which would loop forever; sizes above 2^63
    // yield 2^63.
    while (power < size && power < (uint64_t(1) << 63))
        power <<= 1;
    return power;
}

UploadRingBuffer::UploadRingBuffer(uint64_t size, MemLabelIdentifier label)
    : m_Label(label)
{
    m_Data = static_cast<uint8_t*>(AllocateMemory(size_t(size), 16, label, kAllocateOptionReturnNullIfOutOfMemory));
    m_Size = m_Data != nullptr ? size : 0;
}

UploadRingBuffer::~UploadRingBuffer()
{
    if (m_OwnsData)
        FreeMemory(m_Data, m_Label);
}

uint8_t* UploadRingBuffer::Allocate(uint64_t bytes)
{
    const uint64_t read = m_ReadPosition.load();
    const uint64_t write = m_WritePosition.load();
    uint64_t start = write;
    uint64_t free = 0;
    if (m_LapCount.load() == 1)
        free = write < read ? read - 1 - write : 0;
    else if (read <= write)
    {
        free = m_Size - write;
        // An empty ring may hand out its whole length from the start.
        const uint64_t before = read == write ? m_Size : read;
        // With size 16, read 8 and write 12, a request for 6 exceeds the 4 bytes at the end but
        // fits the 8 before the reader: it starts at 0, the wrap position becomes 12 and the write
        // position 6.
        if (bytes <= before && free < bytes)
        {
            start = 0;
            free = before;
        }
    }
    if (bytes > free || m_Data == nullptr)
        return nullptr;
    if (start == 0 && write != 0)
    {
        m_WrapPosition.store(write);
        m_WritePosition.store(0);
        m_LapCount.fetch_add(1);
    }
    m_WritePosition.fetch_add(bytes);
    return m_Data + start;
}

void UploadRingBuffer::Release(uint64_t bytes)
{
    uint64_t read = m_ReadPosition.load();
    const uint64_t write = m_WritePosition.load();
    uint64_t readable = 0;
    if (m_LapCount.load() == 1)
    {
        const uint64_t wrap = m_WrapPosition.load();
        readable = wrap > read ? wrap - read : 0;
        if (readable == 0 && write != 0)
        {
            // The reader wraps to the writer's lap.
            m_LapCount.fetch_sub(1);
            m_ReadPosition.store(0);
            read = 0;
            readable = write;
        }
    }
    else
        readable = read < write ? write - read : 0;
    m_ReadPosition.store(read + std::min(bytes, readable));
}
