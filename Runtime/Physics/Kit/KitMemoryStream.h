#pragma once
// A growable byte stream the kit writes cooked data into and reads cooked data back from. One
// thread at a time.
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

class KitMemoryStream
{
public:
    /// With a buffer: wraps it (not owned) for reading, its `size` bytes being the data. Without
    /// one: allocates `size` bytes (alignment 16) under `label`, owned and empty.
    KitMemoryStream(uint8_t* buffer, uint32_t size, MemLabelIdentifier label);
    ~KitMemoryStream();
    KitMemoryStream(const KitMemoryStream&) = delete;
    KitMemoryStream& operator=(const KitMemoryStream&) = delete;

    /// Appends `count` bytes, growing the buffer first when they would reach its end (by 4096
    /// bytes for writes up to 4096, else by twice the write). Returns the bytes written: 0 when a
    /// wrapped block would have to grow (its memory is the caller's) or memory ran out, reported.
    uint32_t Write(const void* source, uint32_t count);
    /// Copies up to `count` of the bytes not read yet; returns how many.
    uint32_t Read(void* destination, uint32_t count);

    uint32_t GetLength() const { return m_Length; }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetReadPosition() const { return m_ReadPosition; }
    const uint8_t* GetData() const { return m_Buffer; }

private:
    bool m_OwnsBuffer;
    MemLabelIdentifier m_Label;
    uint32_t m_ReadPosition = 0;
    uint32_t m_Length = 0;
    uint32_t m_Capacity = 0;
    uint8_t* m_Buffer = nullptr;
};
