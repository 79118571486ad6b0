#pragma once
// One contiguous, 64-byte-aligned byte buffer under a memory label that grows by reallocation,
// never by less than its minimum step, so a writer appending many small records (command
// buffers) reallocates rarely. The writer keeps the used count itself. No lock: one thread at a time.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

class GrowableBlock
{
public:
    /// Alignment of the buffer.
    static constexpr size_t kAlignment = 64;

    /// Takes initialCapacity bytes under the label; on a refused allocation the capacity is 0.
    GrowableBlock(MemLabelIdentifier label, uint64_t initialCapacity, uint64_t minimumGrowth);
    /// A new buffer of the same capacity holding a copy of the used bytes; same label, used count and step.
    GrowableBlock(const GrowableBlock& other);
    GrowableBlock& operator=(const GrowableBlock&) = delete;
    /// Frees the buffer.
    ~GrowableBlock() { Free(); }

    /// Gives the buffer back; the block is then empty (capacity 0) until it grows again.
    void Free();
    /// Adds max(minimum growth, to - from) bytes to the capacity, keeping the contents. Call it when
    /// the capacity is short of the end you need (from = your current end, to = the needed end).
    /// False, with the old buffer and capacity kept, when the memory cannot be obtained.
    [[nodiscard]] bool Grow(uint64_t from, uint64_t to);

    /// The buffer, null when empty.
    uint8_t* GetData() const { return m_Data; }
    /// Bytes the buffer holds.
    uint64_t GetCapacity() const { return m_Capacity; }
    /// Bytes the writer has used (its own bookkeeping).
    uint64_t GetUsed() const { return m_Used; }
    /// Records how many bytes the writer has used; not checked against the capacity.
    void SetUsed(uint64_t used) { m_Used = used; }
    /// The smallest step Grow takes.
    uint64_t GetMinimumGrowth() const { return m_MinimumGrowth; }
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

private:
    MemLabelIdentifier m_Label;
    uint8_t* m_Data;
    uint64_t m_Capacity;
    uint64_t m_Used;
    uint64_t m_MinimumGrowth;
};
