#include "Runtime/2D/Solver/Common/ScratchStack.h"

#include "Runtime/2D/Solver/Common/SolverAlloc.h"
#include "Runtime/Core/Logging/Assert.h"

namespace solver2d
{
void* b2ScratchStack::Allocate(int32_t size)
{
    // Entries past the table are never asked for by the step; if they ever are, they spill to the
    // heap unrecorded (the count alone says a freed block is one of them), so nothing is overwritten.
    if (m_EntryCount >= kMaxEntries)
    {
        QUELT_ASSERT(m_EntryCount < kMaxEntries, "b2ScratchStack: more than 32 live entries");
        ++m_EntryCount;
        m_SpilledBytes += size;
        return b2Alloc(size);
    }

    Entry* entry = m_Entries + m_EntryCount;
    entry->size = size;
    if (m_Used + size > kBufferSize)
    {
        entry->data = static_cast<char*>(b2Alloc(size));
        entry->usedHeap = true;
        m_SpilledBytes += size;
    }
    else
    {
        entry->data = m_Buffer + m_Used;
        entry->usedHeap = false;
        m_Used += size;
    }
    ++m_EntryCount;
    return entry->data;
}

void b2ScratchStack::Free(void* pointer)
{
    QUELT_ASSERT(m_EntryCount > 0, "b2ScratchStack: free without an allocation");
    if (m_EntryCount <= 0)
        return;
    if (m_EntryCount > kMaxEntries)
    {
        --m_EntryCount;
        b2Free(pointer);
        return;
    }
    Entry* entry = m_Entries + m_EntryCount - 1;
    QUELT_ASSERT(entry->data == pointer, "b2ScratchStack: blocks freed out of order");
    if (entry->usedHeap)
        b2Free(pointer);
    else
        m_Used -= entry->size;
    --m_EntryCount;
}
} // namespace solver2d
