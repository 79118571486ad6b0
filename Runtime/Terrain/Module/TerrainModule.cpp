/*
 * Ties the terrain module into engine start-up. A static object puts RegisterTerrainModule into
 * the terrain slot; when run, it registers the classes and lists callbacks for the script
 * bindings, the manager's start and its stop. The bindings hook is looked up when its callback
 * runs, so it may be set after registration.
 */
#include "Runtime/Terrain/Module/TerrainModule.h"

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Terrain/Component/Terrain.h"
#include "Runtime/Terrain/Manager/TerrainManager.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Terrain/Trees/Tree.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"

namespace
{
// Constant initialisation makes the slot ready before any dynamic initialiser, so a hook set from
// another static object is not overwritten later.
constinit SeamSlot<TerrainScriptBindingsHook> s_TerrainScriptBindingsHook;
} // namespace

void SetTerrainScriptBindingsHook(TerrainScriptBindingsHook hook)
{
    s_TerrainScriptBindingsHook.Set(hook);
}

TerrainScriptBindingsHook GetTerrainScriptBindingsHook()
{
    return s_TerrainScriptBindingsHook.Get();
}

void RegisterTerrainScriptBindings()
{
    if (TerrainScriptBindingsHook hook = s_TerrainScriptBindingsHook.Get())
        hook();
}

void RegisterTerrainModule()
{
    RegisterSpeedTreeWindAssetClass();
    RegisterTerrainClass();
    RegisterTerrainDataClass();
    RegisterTreeClass();
    // Registering again (the classes keep their numbers) must not list an entry twice.
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.registerScriptBindings.Unregister(&RegisterTerrainScriptBindings);
    callbacks.registerScriptBindings.Register(&RegisterTerrainScriptBindings);
    callbacks.initialize.Unregister(&StartTerrainManager);
    callbacks.initialize.Register(&StartTerrainManager);
    callbacks.cleanup.Unregister(&StopTerrainManager);
    callbacks.cleanup.Register(&StopTerrainManager);
}

namespace
{
struct TerrainModuleInstallation
{
    TerrainModuleInstallation() { SetModuleRegistrationHook(kModuleSlotTerrain, &RegisterTerrainModule); }
};
// Exists for its constructor's side effect during static initialisation.
TerrainModuleInstallation s_TerrainModuleInstallation;
} // namespace
