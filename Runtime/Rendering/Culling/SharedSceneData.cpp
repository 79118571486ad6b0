/*
 * The last holder's release destroys the record in place and then returns the memory it occupied.
 */
#include "Runtime/Rendering/Culling/SharedSceneData.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Lighting/PerObjectLights.h"

void SharedSceneData::Release()
{
    // fetch_sub returns the count before the drop, so 1 means this was the last holder.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    SyncFence(m_PerObjectLightsFence);
    if (m_PerObjectLights != nullptr)
    {
        m_PerObjectLights->~PerObjectLightsOutput();
        FreeMemory(m_PerObjectLights, m_MemLabel);
        m_PerObjectLights = nullptr;
    }
    SharedLightDataArray::Release(m_VisibleLights.m_Lights);
    m_RenderNodeQueue.Cleanup();
    m_PipelineRenderNodeQueue.Cleanup();
    // Copied out first because the destructor ends the member's lifetime.
    const MemLabelIdentifier label = m_MemLabel;
    this->~SharedSceneData();
    FreeMemory(this, label);
}
