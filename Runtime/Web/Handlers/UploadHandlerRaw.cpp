/*
 * Serves a request body from a private copy of the caller's bytes. Create makes the copy, Read
 * hands it out from m_Position onwards, and rewinding only resets that position, so the same bytes
 * can be sent again. A handler without data keeps a null m_Data and a length of 0, which Read
 * reports as a failure and GetProgress as finished.
 */
#include "Runtime/Web/Handlers/UploadHandlerRaw.h"

#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"

UploadHandlerRaw* UploadHandlerRaw::Create(const void* data, uint64_t length)
{
    void* block = AllocateMemory(sizeof(UploadHandlerRaw), alignof(UploadHandlerRaw), kMemWebRequest);
    if (block == nullptr)
        return nullptr;
    UploadHandlerRaw* handler = new (block) UploadHandlerRaw();
    if (data != nullptr && length != 0)
    {
        handler->m_Data = static_cast<uint8_t*>(
            AllocateMemory(static_cast<size_t>(length), 16, kMemWebRequest, kAllocateOptionReturnNullIfOutOfMemory));
        if (handler->m_Data == nullptr)
        {
            // The handler is already constructed with one reference, so Release runs its
            // destructor and frees the block. m_Data is still null then.
            handler->Release();
            return nullptr;
        }
        std::memcpy(handler->m_Data, data, static_cast<size_t>(length));
        // Set only once the copy exists, so a length other than 0 implies valid data.
        // Create(nullptr, 10) therefore ends up with length 0.
        handler->m_Length = length;
    }
    return handler;
}

UploadHandlerRaw::~UploadHandlerRaw()
{
    FreeMemory(m_Data, kMemWebRequest);
}

uint64_t UploadHandlerRaw::Read(void* buffer, uint64_t itemSize, uint64_t itemCount)
{
    if (m_Data == nullptr || m_Length == 0)
        return kReadFailure;
    if (m_Position >= m_Length)
        return 0;
    // The product is what libcurl's buffer holds; an overflowing product cannot be a real buffer.
    const uint64_t room = itemCount != 0 && itemSize > UINT64_MAX / itemCount ? UINT64_MAX : itemSize * itemCount;
    // The smaller of what is left and what fits. With 10 bytes, position 8 and room for 4, it is
    // 2. The end check above keeps the subtraction from wrapping.
    const uint64_t count = m_Length - m_Position < room ? m_Length - m_Position : room;
    std::memcpy(buffer, m_Data + m_Position, static_cast<size_t>(count));
    m_Position += count;
    return count;
}

float UploadHandlerRaw::GetProgress() const
{
    // Avoids dividing 0 by 0, which would give NaN.
    if (m_Length == 0)
        return 1.0f;
    return static_cast<float>(static_cast<double>(m_Position) / static_cast<double>(m_Length));
}
