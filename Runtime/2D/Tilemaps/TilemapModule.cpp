/*
 * Plugs the tilemap component, its renderer and its collider into the engine. A static object
 * hands over the registration function during static initialization; when that function runs, it
 * registers the three classes and the module's callbacks. The class callbacks then connect
 * tilemaps to grid messages and hierarchy changes, while the module callbacks install and remove
 * the host that runs tile scripts. Both event paths end in the same call, which makes a tilemap
 * look up its grid again.
 */
#include "Runtime/2D/Tilemaps/TilemapModule.h"

#include "Runtime/2D/Tilemaps/Collision/TilemapCollider2D.h"
#include "Runtime/2D/Tilemaps/MonoTileScriptHost.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderer.h"
#include "Runtime/2D/Tilemaps/TileScriptHost.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyEvent.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

namespace
{
struct TilemapModuleRegistration
{
    TilemapModuleRegistration() { SetModuleRegistrationHook(kModuleSlotTilemap, &RegisterTilemapModule); }
};
// Constructed before main, in no fixed order relative to the statics of other source files, so the
// constructor only passes a function pointer and reads no class record.
TilemapModuleRegistration s_TilemapModuleRegistration;

void HandleGridDimensionsChanged(Object* receiver, int32_t, MessageData*)
{
    // The cast is unchecked: it holds because the handler is registered for the Tilemap class
    // record alone.
    static_cast<Tilemap*>(receiver)->UpdateParentGrid();
}

void TilemapParentsChanged(const TransformHandle* handles, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // A handle is a hierarchy plus an index into its transform table. The slot may be null,
        // and so may the transform's GameObject; one test below covers both.
        const Transform* transform = handles[i].hierarchy->transformObjects[handles[i].index];
        const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        if (auto* tilemap = static_cast<Tilemap*>(FindComponentOfType(*gameObject, *Tilemap::GetClassTypeRecord())))
            tilemap->UpdateParentGrid();
    }
}
} // namespace

void ForgetTileScriptHostState()
{
    GetTileScriptHost().ForgetCachedState();
}

void InitializeTilemapClass()
{
    GetMessageHandlerTable().RegisterHandler(*Tilemap::GetClassTypeRecord(), g_OnGridDimensionsChangedMessage,
        &HandleGridDimensionsChanged, nullptr);
    // A full dispatcher reports and answers -1: tilemaps then skip the interest and hear no
    // hierarchy changes.
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
        Tilemap::HierarchySystem() = dispatch->RegisterSystem(kHierarchyParentChanged, &TilemapParentsChanged);
    // A full list reports "Callback registration failed. Increase kMaxCallback." and refuses.
    GetCallbackRegistry().crashHandling.Register(&ForgetTileScriptHostState);
}

void CleanupTilemapClass()
{
    GetCallbackRegistry().crashHandling.Unregister(&ForgetTileScriptHostState);
    // Unregistering needs the stored system number, so this must come before the reset to -1.
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
        dispatch->UnregisterSystem(Tilemap::HierarchySystem());
    Tilemap::HierarchySystem() = -1;
}

void InitializeTilemapModule()
{
    SetTileScriptHost(&GetMonoTileScriptHost());
}

void CleanupTilemapModule()
{
    // Compared by address, so a host that someone else installed in the meantime stays in place.
    if (&GetTileScriptHost() == &GetMonoTileScriptHost())
        SetTileScriptHost(nullptr);
}

void RegisterTilemapModule()
{
    // The creation function, size and callbacks must belong to the same class as the type ID. A
    // null callback marks a stage for which the class supplies no function.
    RegisterCatalogueClass(Tilemap::GetClassTypeRecord()->persistentTypeID, &Tilemap::CreateInstance,
        int32_t(sizeof(Tilemap)), ClassCallbacks{&InitializeTilemapClass, nullptr, &CleanupTilemapClass});
    RegisterCatalogueClass(TilemapRenderer::GetClassTypeRecord()->persistentTypeID, &TilemapRenderer::CreateInstance,
        int32_t(sizeof(TilemapRenderer)),
        ClassCallbacks{&TilemapRenderer::InitializeClass, nullptr, &TilemapRenderer::CleanupClass});
    RegisterCatalogueClass(TilemapCollider2D::GetClassTypeRecord()->persistentTypeID, &TilemapCollider2D::CreateInstance,
        int32_t(sizeof(TilemapCollider2D)), ClassCallbacks{&TilemapCollider2D::InitializeClass, nullptr, nullptr});
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.registerScriptBindings.Register(&RegisterTilemapScriptBindings);
    callbacks.initialize.Register(&InitializeTilemapModule);
    callbacks.cleanup.Register(&CleanupTilemapModule);
}
