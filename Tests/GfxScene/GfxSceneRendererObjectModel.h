#pragma once
// The object model a scene's mesh renderers stand on, as the player's start-up makes it: the world
// playing, the active GameObject lists, and the message table built for the renderer classes (the
// skinned renderer's too when asked for before Start). Stop puts back what Start changed and does
// nothing when Start did not run. Main thread.
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"

class SceneRendererObjectModel
{
public:
    void IncludeSkinnedRenderers() { m_Skinned = true; }
    void Start()
    {
        m_WasPlaying = IsWorldPlaying();
        SetWorldPlaying(true);
        CreateActiveGameObjectLists();
        MessageHandlerTable& table = PrepareRendererClassesMessageTable();
        if (m_Skinned)
            SkinnedMeshRenderer::InitializeClass();
        table.Build();
        m_Started = true;
    }
    void Stop()
    {
        if (!m_Started)
            return;
        m_Started = false;
        if (m_Skinned)
            SkinnedMeshRenderer::CleanupClass();
        MeshRenderer::CleanupClass();
        MeshFilter::CleanupClass();
        GetMessageHandlerTable().Clear();
        DestroyActiveGameObjectLists();
        SetWorldPlaying(m_WasPlaying);
    }

private:
    bool m_Started = false;
    bool m_WasPlaying = false;
    bool m_Skinned = false;
};
