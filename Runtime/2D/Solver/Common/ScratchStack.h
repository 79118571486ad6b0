#pragma once
// The per-step scratch area of a world: last in, first out, within a 100 KiB buffer held inside
// the object, so the many short-lived arrays of a step are pointer bumps. A request that would
// pass the buffer's end, and any past the 32 live entries the step ever needs, spill to b2Alloc.
// Blocks are freed strictly in reverse order. One thread, no lock.
#include <cstdint>

namespace solver2d
{
class b2ScratchStack
{
public:
    static constexpr int32_t kBufferSize = 102400;
    static constexpr int32_t kMaxEntries = 32;

    b2ScratchStack() = default;
    b2ScratchStack(const b2ScratchStack&) = delete;
    b2ScratchStack& operator=(const b2ScratchStack&) = delete;

    void* Allocate(int32_t size);
    /// Frees the most recent block, which must be pointer.
    void Free(void* pointer);

    int32_t GetUsed() const { return m_Used; }
    int32_t GetEntryCount() const { return m_EntryCount; }
    /// Bytes handed to the heap since construction (requests that did not fit).
    int64_t GetSpilledBytes() const { return m_SpilledBytes; }

private:
    struct Entry
    {
        char* data;
        int32_t size;
        bool usedHeap;
    };

    alignas(16) char m_Buffer[kBufferSize];
    int32_t m_Used = 0;
    Entry m_Entries[kMaxEntries];
    int32_t m_EntryCount = 0;
    int64_t m_SpilledBytes = 0;
};
} // namespace solver2d
