#pragma once
// The object model the sprite benchmarks' GameObjects stand on, as the player's start-up leaves
// it: a playing world, the active GameObject lists, the message table with the renderer, sprite
// renderer and sorting group classes set up, the behaviours' managers and the meshes' draw
// services. Made once for the program, whichever benchmark asks first.
#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"

inline void EnsureSpriteBenchObjectModel()
{
    static const bool made = [] {
        SetWorldPlaying(true);
        CreateActiveGameObjectLists();
        MessageHandlerTable& table = PrepareRendererClassesMessageTable();
        Renderer::InitializeClass();
        SpriteRenderer::InitializeClass();
        SortingGroup::InitializeClass();
        table.Build();
        CreateBehaviourManagers();
        SetMeshDrawServices(&GetMeshesDrawServices());
        return true;
    }();
    (void)made;
}
