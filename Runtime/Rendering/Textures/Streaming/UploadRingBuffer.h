#pragma once
// The byte ring the asynchronous upload manager reads streamed texture data into: one writer
// (starting a request's read) and one reader (finishing the request), both on the thread that runs
// the uploads. Blocks are handed out and given back in the same order. Sizes are 64-bit so a ring
// of 2 GiB or more keeps exact positions.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

class UploadRingBuffer
{
public:
    /// A ring of `size` bytes (a power of two, 16-byte aligned data) under `label`; IsValid false
    /// when the memory is refused.
    UploadRingBuffer(uint64_t size, MemLabelIdentifier label);
    ~UploadRingBuffer();
    UploadRingBuffer(const UploadRingBuffer&) = delete;
    UploadRingBuffer& operator=(const UploadRingBuffer&) = delete;

    bool IsValid() const { return m_Data != nullptr; }
    uint64_t GetSize() const { return m_Size; }
    /// A contiguous block of `bytes`, or null when the free space cannot hold it now.
    uint8_t* Allocate(uint64_t bytes);
    /// Gives back the oldest `bytes` handed out.
    void Release(uint64_t bytes);
    /// No block is handed out.
    bool IsEmpty() const { return m_ReadPosition.load() == m_WritePosition.load() && m_LapCount.load() == 0; }

    uint64_t GetReadPosition() const { return m_ReadPosition.load(); }
    uint64_t GetWritePosition() const { return m_WritePosition.load(); }

private:
    uint8_t* m_Data = nullptr;
    bool m_OwnsData = true;
    MemLabelIdentifier m_Label;
    uint64_t m_Size = 0;
    std::atomic<uint64_t> m_ReadPosition {0};
    std::atomic<uint64_t> m_WritePosition {0};
    /// 1 while the writer has wrapped to the start and the reader has not.
    std::atomic<uint32_t> m_LapCount {0};
    /// Where the writer wrapped.
    std::atomic<uint64_t> m_WrapPosition {0};
};

/// The smallest power of two at or above `size` (1 for 0).
uint64_t NextPowerOfTwo64(uint64_t size);
