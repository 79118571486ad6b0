/*
 * Builds records in labelled memory and destroys them by hand at the last release.
 */
#include "Modules/Audio/Public/sound/WeakTargetRecord.h"

#include <new>

#include "Runtime/Memory/Allocation.h"

WeakTargetRecord* WeakTargetRecord::Create(void* target)
{
    void* memory = AllocateMemory(sizeof(WeakTargetRecord), alignof(WeakTargetRecord), kMemAudio,
        kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) WeakTargetRecord(target) : nullptr;
}

void WeakTargetRecord::Release()
{
    // fetch_sub returns the count before the drop, so 1 means this was the last reference.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first, since the destructor ends the member's life.
    const MemLabelIdentifier label = m_Label;
    this->~WeakTargetRecord();
    FreeMemory(this, label);
}
