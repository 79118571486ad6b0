#include "Runtime/Cloud/Transport/UploadHandlerBorrowed.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"

UploadHandlerBorrowed* UploadHandlerBorrowed::Create(const void* data, uint64_t size)
{
    void* block = AllocateMemory(sizeof(UploadHandlerBorrowed), alignof(UploadHandlerBorrowed), kMemWebRequest,
        kAllocateOptionReturnNullIfOutOfMemory);
    return block != nullptr ? new (block) UploadHandlerBorrowed(data, size) : nullptr;
}

uint64_t UploadHandlerBorrowed::Read(void* buffer, uint64_t itemSize, uint64_t itemCount)
{
    if (m_Data == nullptr || m_Size == 0)
        return kReadFailure;
    if (m_Position >= m_Size)
        return 0;
    // An overflowing product cannot describe a real buffer: take it as "as much as is left".
    uint64_t wanted = 0;
    if (__builtin_mul_overflow(itemSize, itemCount, &wanted))
        wanted = UINT64_MAX;
    const uint64_t count = std::min(m_Size - m_Position, wanted);
    std::memcpy(buffer, m_Data + m_Position, static_cast<size_t>(count));
    m_Position += count;
    return count;
}

float UploadHandlerBorrowed::GetProgress() const
{
    return m_Size == 0 ? 1.0f : static_cast<float>(m_Position) / static_cast<float>(m_Size);
}
