#include "Runtime/Rendering/Camera/CameraRecords.h"

#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

void CameraShadowCache::Clear()
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
    {
        for (const auto& entry : m_ShadowMaps)
            pool->ReleaseTempBuffer(entry.second);
    }
    m_ShadowMaps.clear();
}
