#include "Runtime/Rendering/Camera/CameraRecords.h"

#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Rendering/Camera/Camera.h"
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

RenderEventCommandBuffers::RenderEventCommandBuffers(MemLabelIdentifier label)
{
    for (dynamic_array<CommandBuffer*>& buffers : m_Buffers)
        buffers = dynamic_array<CommandBuffer*>(label);
}

void RenderEventCommandBuffers::DetachAll()
{
    for (dynamic_array<CommandBuffer*>& buffers : m_Buffers)
        buffers.clear();
}

bool RenderEventCommandBuffers::ExecuteForEvent(int32_t event, Camera& camera)
{
    if (event < 0 || event >= kEventCount)
        return true;
    return camera.InvokeRenderEventCallbacks(event);
}

bool RenderEventCommandBuffers::IsEmpty() const
{
    for (const dynamic_array<CommandBuffer*>& buffers : m_Buffers)
    {
        if (!buffers.empty())
            return false;
    }
    return true;
}
