#include "Runtime/Rendering/Lighting/SharedLightData.h"

#include <new>

#include "Runtime/Memory/Allocation.h"

SharedLightData* SharedLightData::Create(MemLabelIdentifier label)
{
    void* block = AllocateMemory(sizeof(SharedLightData), alignof(SharedLightData), label, kAllocateOptionNone, __FILE__, __LINE__);
    SharedLightData* data = new (block) SharedLightData();
    data->m_MemLabel = label;
    return data;
}

void SharedLightData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabelIdentifier label = m_MemLabel;
    this->~SharedLightData();
    FreeMemory(this, label);
}
