/*
 * Stores one shadow record per light and returns the textures to the pool on clearing.
 */
#include "Runtime/Rendering/Camera/CameraRecords.h"

#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

const CachedShadowMap* CameraShadowCache::Insert(const CachedShadowMap& record, int32_t lightID)
{
    // Copies the record only for a new key. Map nodes keep their address, so answered pointers
    // hold until Clear.
    const auto [entry, inserted] = m_ShadowMaps.try_emplace(lightID, record);
    return inserted ? nullptr : &entry->second;
}

const CachedShadowMap* CameraShadowCache::Find(int32_t lightID) const
{
    const auto entry = m_ShadowMaps.find(lightID);
    return entry != m_ShadowMaps.end() ? &entry->second : nullptr;
}

void CameraShadowCache::Clear()
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
    {
        for (const auto& entry : m_ShadowMaps)
        {
            if (entry.second.m_ShadowMap != nullptr)
                pool->ReleaseTempBuffer(entry.second.m_ShadowMap);
        }
    }
    // Runs without a pool too, so no stale texture pointer stays.
    m_ShadowMaps.clear();
}
