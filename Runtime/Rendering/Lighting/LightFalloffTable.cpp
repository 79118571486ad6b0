#include "Runtime/Rendering/Lighting/LightFalloffTable.h"

#include <new>

#include "Runtime/Memory/Allocation.h"

LightFalloffTable* LightFalloffTable::Create(MemLabelIdentifier label, const float* samples)
{
    void* block = AllocateMemory(sizeof(LightFalloffTable), alignof(LightFalloffTable), label, kAllocateOptionNone,
        __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    LightFalloffTable* table = new (block) LightFalloffTable();
    table->m_MemLabel = label;
    for (int32_t i = 0; i < kLightFalloffTableSize; ++i)
        table->m_Samples[i] = samples[i];
    return table;
}

void LightFalloffTable::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabelIdentifier label = m_MemLabel;
    this->~LightFalloffTable();
    FreeMemory(this, label);
}
