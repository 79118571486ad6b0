#include "Runtime/Rendering/Lighting/SharedLightData.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/CommandBuffers/RenderEventCommandBuffers.h"

SharedLightData* SharedLightData::Create(MemLabelIdentifier label)
{
    void* block = AllocateMemory(sizeof(SharedLightData), alignof(SharedLightData), label, kAllocateOptionNone, __FILE__, __LINE__);
    SharedLightData* data = new (block) SharedLightData();
    data->m_MemLabel = label;
    if (void* lists = AllocateMemory(sizeof(RenderEventCommandBuffers), alignof(RenderEventCommandBuffers), label,
            kAllocateOptionNone, __FILE__, __LINE__))
        data->m_CommandBuffers = new (lists) RenderEventCommandBuffers(label, RenderEventCommandBuffers::kLightEventCount);
    return data;
}

SharedLightData* SharedLightData::CreateCopy(const SharedLightData& source)
{
    SharedLightData* data = Create(source.m_MemLabel);
    data->m_ShadowType = source.m_ShadowType;
    return data;
}

void SharedLightData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabelIdentifier label = m_MemLabel;
    if (m_CommandBuffers != nullptr)
    {
        m_CommandBuffers->~RenderEventCommandBuffers();
        FreeMemory(m_CommandBuffers, label);
    }
    this->~SharedLightData();
    FreeMemory(this, label);
}
