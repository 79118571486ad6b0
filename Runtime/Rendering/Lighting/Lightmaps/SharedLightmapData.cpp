/*
 * Builds the reference-counted lightmap record in place in labelled memory, and tears it down by
 * hand when the last reference goes.
 */
#include "Runtime/Rendering/Lighting/Lightmaps/SharedLightmapData.h"

#include <new>

#include "Runtime/Memory/Allocation.h"

SharedLightmapData* SharedLightmapData::Create(MemLabelIdentifier label)
{
    void* block = AllocateMemory(sizeof(SharedLightmapData), alignof(SharedLightmapData), label, kAllocateOptionNone,
        __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    return new (block) SharedLightmapData(label);
}

SharedLightmapData* SharedLightmapData::Clone() const
{
    SharedLightmapData* copy = Create(m_MemLabel);
    if (copy == nullptr)
        return nullptr;
    // The count is not copied: the clone keeps the 1 that Create gave it.
    copy->m_LightmapsMode = m_LightmapsMode;
    copy->m_HasShadowMask = m_HasShadowMask;
    copy->m_BakedTable = m_BakedTable;
    copy->m_RealtimeTable = m_RealtimeTable;
    return copy;
}

void SharedLightmapData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Read before the destructor ends the member's life, since FreeMemory still needs the label.
    const MemLabelIdentifier label = m_MemLabel;
    this->~SharedLightmapData();
    FreeMemory(this, label);
}
