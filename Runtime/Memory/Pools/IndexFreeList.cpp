#include "Runtime/Memory/Pools/IndexFreeList.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"

// Slot word: bits 0-23 the next index (for a free slot the next free one, for an allocated slot
// its own index), bits 24-31 the version. A handle is valid exactly while its slot word equals
// it, so releasing (which points the next field elsewhere) invalidates it at once, and the next
// allocation of the slot (which bumps the version) keeps old handles invalid.
namespace
{
constexpr uint32_t kIndexFreeListVersionShift = 24;
constexpr uint32_t kIndexFreeListNoNext = 0x00FFFFFFu;
}

IndexFreeList::IndexFreeList(MemLabelIdentifier label) : m_Slots(label), m_Head(1)
{
    m_Slots.reserve(1);
    m_Slots.push_back(kIndexFreeListNoNext);  // slot 0, never handed out
}

IndexFreeList::~IndexFreeList()
{
    m_Slots.clear();
    m_Slots.shrink_to_fit();
    m_Head = 0xFFFFFFFFu;
}

uint32_t IndexFreeList::AllocateHandle()
{
    if (m_Head == m_Slots.size())
    {
        m_Slots.push_back((m_Head + 1) & kIndexMask);
        if (m_Head == m_Slots.size())
            return 0;  // the manager has reported that the slot array could not grow
    }
    const uint32_t index = m_Head;
    const uint32_t word = m_Slots[index];
    m_Head = word & kIndexMask;
    const uint32_t version = ((word >> kIndexFreeListVersionShift) + 1) & 0xFFu;
    const uint32_t handle = (version << kIndexFreeListVersionShift) | index;
    m_Slots[index] = handle;
    return handle;
}

void IndexFreeList::Release(uint32_t index)
{
    m_Slots[index] = (m_Slots[index] & ~kIndexMask) | (m_Head & kIndexMask);
    m_Head = index;
}

uint32_t IndexFreeList::Free(uint32_t index)
{
    // A stray index would link a slot into the free list twice (or reach past the array) and
    // make two owners share an entry later; it is refused instead.
    if (index == 0 || index >= m_Slots.size() || (m_Slots[index] & kIndexMask) != index)
    {
        ReportFixedPlace("IndexFreeList::Free: the index is not allocated.", kLogModeInternalError);
        return 0;
    }
    Release(index);
    return m_Slots[index];
}

bool IndexFreeList::IsValid(uint32_t handle) const
{
    const uint32_t index = handle & kIndexMask;
    return index != 0 && index < m_Slots.size() && m_Slots[index] == handle;
}

void IndexFreeList::FreeAll()
{
    const uint32_t count = static_cast<uint32_t>(m_Slots.size());
    for (uint32_t index = 1; index < count; ++index)
    {
        if ((m_Slots[index] & kIndexMask) == index)
            Release(index);
    }
}
