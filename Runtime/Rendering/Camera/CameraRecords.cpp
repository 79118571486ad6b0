#include "Runtime/Rendering/Camera/CameraRecords.h"

#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

void CameraRenderLoop::AddImageEffect(const ScriptImageEffect& effect)
{
    // A script registers again when its camera is loaded anew; it keeps one entry, which may
    // move to the other list.
    RemoveImageEffect(effect);
    (effect.opaque ? m_OpaqueEffects : m_AfterTransparentEffects).push_back(effect);
}

void CameraRenderLoop::RemoveImageEffect(const ScriptImageEffect& effect)
{
    for (dynamic_array<ScriptImageEffect>* list : {&m_OpaqueEffects, &m_AfterTransparentEffects})
    {
        for (size_t i = 0; i < list->size(); ++i)
        {
            const ScriptImageEffect& present = (*list)[i];
            if (present.behaviour == effect.behaviour && present.callback == effect.callback)
            {
                EraseArrayElement(*list, i);
                return;
            }
        }
    }
}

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

bool RenderEventCommandBuffers::IsEmpty() const
{
    for (const dynamic_array<CommandBuffer*>& buffers : m_Buffers)
    {
        if (!buffers.empty())
            return false;
    }
    return true;
}
