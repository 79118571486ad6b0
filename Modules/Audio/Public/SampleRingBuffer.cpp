#include "Modules/Audio/Public/SampleRingBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"

uint32_t SampleRingBuffer::CapacityFor(int channels, int sampleRate)
{
    if (channels < 1 || channels > 8 || sampleRate < 8000 || sampleRate > 192000)
        return 0;
    const uint64_t bytes = static_cast<uint64_t>(channels) * static_cast<uint64_t>(sampleRate) * 8u - 1u;
    uint32_t capacity = 1;
    while (static_cast<uint64_t>(capacity) * 2u <= bytes)
        capacity *= 2u;
    return capacity;
}

SampleRingBuffer* SampleRingBuffer::Create(int channels, int sampleRate)
{
    const uint32_t capacity = CapacityFor(channels, sampleRate);
    if (capacity == 0)
        return nullptr;
    void* memory = AllocateMemory(sizeof(SampleRingBuffer), alignof(SampleRingBuffer), kMemAudio,
        kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    auto* ring = new (memory) SampleRingBuffer();
    ring->m_Data = static_cast<uint8_t*>(AllocateMemory(capacity, 16, kMemAudio, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (ring->m_Data == nullptr)
    {
        Destroy(ring);
        return nullptr;
    }
    ring->m_Capacity = capacity;
    ring->m_Channels = channels;
    return ring;
}

void SampleRingBuffer::Destroy(SampleRingBuffer* ring)
{
    if (ring == nullptr)
        return;
    FreeMemory(ring->m_Data, kMemAudio);
    ring->~SampleRingBuffer();
    FreeMemory(ring, kMemAudio);
}

uint32_t SampleRingBuffer::GetAvailableBytes() const
{
    return m_WritePosition.load(std::memory_order_acquire) - m_ReadPosition.load(std::memory_order_acquire);
}

size_t SampleRingBuffer::Write(const float* frames, size_t count)
{
    const uint32_t frameBytes = FrameBytes();
    size_t written = 0;
    while (written < count)
    {
        const uint32_t write = m_WritePosition.load(std::memory_order_relaxed);
        const uint32_t used = write - m_ReadPosition.load(std::memory_order_acquire);
        const uint32_t free = m_Capacity - used;
        const uint32_t offset = write & (m_Capacity - 1);
        const uint32_t toEnd = m_Capacity - offset;
        if (toEnd < frameBytes)
        {
            // The tail too short for a frame is stepped over, when the reader has left it.
            if (free < toEnd)
                break;
            m_WritePosition.store(write + toEnd, std::memory_order_release);
            continue;
        }
        const uint32_t room = std::min(free, toEnd) / frameBytes;
        const size_t run = std::min<size_t>(room, count - written);
        if (run == 0)
            break;
        memcpy(m_Data + offset, frames + written * static_cast<size_t>(m_Channels), run * frameBytes);
        m_WritePosition.store(write + static_cast<uint32_t>(run * frameBytes), std::memory_order_release);
        written += run;
    }
    return written;
}

size_t SampleRingBuffer::Read(float* out, size_t floats)
{
    const uint32_t frameBytes = FrameBytes();
    const size_t wantFrames = floats / static_cast<size_t>(m_Channels);
    size_t delivered = 0;
    // Up to the end, a tail too short for a frame, then from the start.
    for (int piece = 0; piece < 3 && delivered < wantFrames; ++piece)
    {
        const uint32_t read = m_ReadPosition.load(std::memory_order_relaxed);
        const uint32_t available = m_WritePosition.load(std::memory_order_acquire) - read;
        const uint32_t offset = read & (m_Capacity - 1);
        const uint32_t toEnd = m_Capacity - offset;
        if (toEnd < frameBytes)
        {
            if (available < toEnd)
                break;
            m_ReadPosition.store(read + toEnd, std::memory_order_release);
            continue;
        }
        const size_t run = std::min<size_t>(std::min(available, toEnd) / frameBytes, wantFrames - delivered);
        if (run == 0)
            break;
        memcpy(out + delivered * static_cast<size_t>(m_Channels), m_Data + offset, run * frameBytes);
        m_ReadPosition.store(read + static_cast<uint32_t>(run * frameBytes), std::memory_order_release);
        delivered += run;
    }
    return delivered * static_cast<size_t>(m_Channels);
}

uint64_t SampleRingBuffer::Skip(uint64_t frames)
{
    const uint32_t frameBytes = FrameBytes();
    uint64_t dropped = 0;
    for (int piece = 0; piece < 3 && dropped < frames; ++piece)
    {
        const uint32_t read = m_ReadPosition.load(std::memory_order_relaxed);
        const uint32_t available = m_WritePosition.load(std::memory_order_acquire) - read;
        const uint32_t offset = read & (m_Capacity - 1);
        const uint32_t toEnd = m_Capacity - offset;
        if (toEnd < frameBytes)
        {
            if (available < toEnd)
                break;
            m_ReadPosition.store(read + toEnd, std::memory_order_release);
            continue;
        }
        const uint64_t run = std::min<uint64_t>(std::min(available, toEnd) / frameBytes, frames - dropped);
        if (run == 0)
            break;
        m_ReadPosition.store(read + static_cast<uint32_t>(run * frameBytes), std::memory_order_release);
        dropped += run;
    }
    return dropped;
}
