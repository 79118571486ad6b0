#include "Runtime/Cloud/Events/EventLine.h"

#include <new>

#include "Runtime/Memory/Allocation.h"

EventLine* EventLine::Create(const char* text, size_t length, uint32_t dispatchFlags)
{
    void* block = AllocateMemory(sizeof(EventLine), alignof(EventLine), kMemCloudService, kAllocateOptionNone,
        __FILE__, __LINE__);
    EventLine* line = ::new (block) EventLine();
    line->m_Text.assign(text, length);
    line->m_DispatchFlags = dispatchFlags;
    return line;
}

void EventLine::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~EventLine();
    FreeMemory(this, kMemCloudService);
}
