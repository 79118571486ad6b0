/*
 * Creates, fills and destroys counted caster jobs: each starts with one reference and no casters,
 * and the last Release runs the destructor, which also gives back the shadow record.
 */
#include "Runtime/Rendering/Shadows/ShadowCasterRenderJob.h"

#include <new>

#include "Runtime/Memory/Allocation.h"

ShadowCasterRenderJob* ShadowCasterRenderJob::Create(const GlobalShaderState& context, int32_t groupIndex,
    bool allowDynamicBatching, ShadowMapData* shadowMap)
{
    void* memory = AllocateMemory(sizeof(ShadowCasterRenderJob), alignof(ShadowCasterRenderJob), kMemTempJobAlloc);
    if (memory == nullptr)
        return nullptr;
    ShadowCasterRenderJob* job = new (memory) ShadowCasterRenderJob();
    job->m_PassContext.CopyFrom(context);
    job->m_GroupIndex = groupIndex;
    job->m_AllowDynamicBatching = allowDynamicBatching;
    if (shadowMap != nullptr)
    {
        shadowMap->AddReference();
        job->m_ShadowMap = shadowMap;
    }
    return job;
}

ShadowCasterRenderJob::~ShadowCasterRenderJob()
{
    if (m_ShadowMap != nullptr)
        m_ShadowMap->Release();
}

void ShadowCasterRenderJob::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label lives in the job itself, so it is copied out before the destructor ends the
    // object's lifetime.
    const MemLabelIdentifier label = m_MemoryLabel;
    this->~ShadowCasterRenderJob();
    FreeMemory(this, label);
}

void ShadowCasterRenderJob::AssignParts(const ShadowCasterPart* first, const ShadowCasterPart* last)
{
    m_Parts.clear();
    const size_t count = last > first ? static_cast<size_t>(last - first) : 0;
    // When the storage can't be reserved the list stays empty, so the job draws none of its
    // casters instead of some of them.
    if (!m_Parts.reserve(count))
        return;
    for (const ShadowCasterPart* part = first; part != last; ++part)
        m_Parts.push_back(*part);
}
