/*
 * Copies and releases lists of visible lights so that the count on the shared light data matches
 * the number of entries pointing to it.
 */
#include "Runtime/Rendering/Culling/VisibleLightList.h"

#include <cstring>

#include "Runtime/Rendering/Lighting/SharedLightData.h"

void VisibleLightList::CopyTo(VisibleLightList& target) const
{
    if (!target.m_Lights.resize_uninitialized(m_Lights.size()))
        target.m_Lights.clear(); // out of memory was reported; the copy holds no lights and no references
    else if (!m_Lights.empty())
        std::memcpy(target.m_Lights.data(), m_Lights.data(), sizeof(VisibleLight) * m_Lights.size());
    target.m_Flag = m_Flag;
    std::memcpy(target.m_KindCounts, m_KindCounts, sizeof(m_KindCounts));
    std::memcpy(target.m_TrailingFlags, m_TrailingFlags, sizeof(m_TrailingFlags));
    // The byte copy duplicated the pointers without counting them, so every non-null one takes its
    // own reference here.
    for (VisibleLight& light : target.m_Lights)
        if (light.m_LightData != nullptr)
            light.m_LightData->AddReference();
}

namespace SharedLightDataArray
{
void Release(dynamic_array<VisibleLight>& lights)
{
    for (VisibleLight& light : lights)
    {
        if (light.m_LightData != nullptr)
            light.m_LightData->Release();
        // Nulled at once, because the call above may have dropped the last reference.
        light.m_LightData = nullptr;
    }
    lights.clear();
    lights.shrink_to_fit();
}
} // namespace SharedLightDataArray
