#include "Runtime/Terrain/Module/TerrainModule.h"

#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"

void RegisterTerrainModule()
{
    RegisterSpeedTreeWindAssetClass();
    RegisterTerrainDataClass();
}

namespace
{
struct TerrainModuleInstallation
{
    TerrainModuleInstallation() { SetModuleRegistrationHook(kModuleSlotTerrain, &RegisterTerrainModule); }
};
TerrainModuleInstallation s_TerrainModuleInstallation;
} // namespace
