#include "Runtime/Terrain/Module/TerrainModule.h"

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Terrain/Component/Terrain.h"
#include "Runtime/Terrain/Manager/TerrainManager.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"

void RegisterTerrainModule()
{
    RegisterSpeedTreeWindAssetClass();
    RegisterTerrainClass();
    RegisterTerrainDataClass();
    // Registering again (the classes keep their numbers) must not list the start twice.
    ModuleCallbacks& callbacks = GetModuleCallbacks();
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
TerrainModuleInstallation s_TerrainModuleInstallation;
} // namespace
