#pragma once
// A buffer over one contiguous range: the caller's bytes used in place (borrowed, or owned and
// freed with the buffer), or a block of its own. Borrowed bytes never grow: writes past their end
// are cut there. Bytes between the old end and a write or size change beyond it read as zeros.
// Every operation holds the buffer's recursive mutex; LockData keeps it until UnlockData. Any thread.
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/FileSystem/StreamBuffer.h"

class ContiguousStreamBuffer final : public StreamBuffer
{
public:
    /// With bytes: length bytes used in place, owned (allocated under the label, freed with the
    /// buffer) when takeOwnership, else borrowed. Without bytes: length bytes reserved, size 0.
    /// Use CreateRefCounted.
    ContiguousStreamBuffer(MemLabelIdentifier label, void* bytes, uint64_t length, bool takeOwnership);
    ~ContiguousStreamBuffer() override;

    bool LockData(void*& data) override;
    void UnlockData(void* data) override;
    uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t WriteAt(uint64_t position, uint64_t size, const void* data) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    StreamBuffer* Clone() override;
    const char* GetTypeName() const override { return "ContiguousStreamBuffer"; }

private:
    bool Reserve(uint64_t capacity);

    MemLabelIdentifier m_DataLabel;
    uint8_t* m_Data;
    uint64_t m_Size;
    uint64_t m_Capacity;
    bool m_Owned;
    Mutex m_Mutex;
};
