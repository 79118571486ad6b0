#include "Runtime/Navigation/Data/NavigationModule.h"

#include <cstdint>

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Navigation/Bindings/AIModuleBindings.h"
#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Data/NavMeshProjectSettings.h"
#include "Runtime/Navigation/Manager/NavMeshSettings.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

void RegisterNavigationModule()
{
    // The voxel build hooks are set here, once, and never per build: a main-thread build and the
    // builder thread's may overlap. Installing the same hooks again changes nothing.
    NavBuild::InstallEngineBuildAllocator();
    // The internal calls register the modules before the classes register themselves; either
    // order leaves one registration of each.
    RegisterCatalogueClass(kNavMeshDataClassID, &NavMeshData::CreateInstance, int32_t(sizeof(NavMeshData)),
        ClassCallbacks{nullptr, nullptr, nullptr});
    RegisterCatalogueClass(kNavMeshProjectSettingsClassID, &NavMeshProjectSettings::CreateInstance,
        int32_t(sizeof(NavMeshProjectSettings)), ClassCallbacks{nullptr, nullptr, nullptr});
    // The settings class's initialisation brings the navigation manager up, its clean-up down.
    RegisterCatalogueClass(kNavMeshSettingsClassID, &NavMeshSettings::CreateInstance, int32_t(sizeof(NavMeshSettings)),
        ClassCallbacks{&InitializeNavMeshSettingsClass, nullptr, &CleanupNavMeshSettingsClass});
    RegisterNavMeshAgentClass();
    RegisterOffMeshLinkClass();
    RegisterNavMeshObstacleClass();
    // A second registration of the module leaves one entry (each list refuses on its own when full).
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    if (!callbacks.registerScriptBindings.Contains(&RegisterAIModuleBindings))
        callbacks.registerScriptBindings.Register(&RegisterAIModuleBindings);
}

namespace
{
struct NavigationModuleInstallation
{
    NavigationModuleInstallation() { SetModuleRegistrationHook(kModuleSlotNavigation, &RegisterNavigationModule); }
};
NavigationModuleInstallation s_NavigationModuleInstallation;
} // namespace
