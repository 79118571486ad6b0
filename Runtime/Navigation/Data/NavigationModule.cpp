#include "Runtime/Navigation/Data/NavigationModule.h"

#include <cstdint>

#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Data/NavMeshProjectSettings.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

void RegisterNavigationModule()
{
    // The internal calls register the modules before the classes register themselves; either
    // order leaves one registration of each.
    RegisterCatalogueClass(kNavMeshDataClassID, &NavMeshData::CreateInstance, int32_t(sizeof(NavMeshData)),
        ClassCallbacks{nullptr, nullptr, nullptr});
    RegisterCatalogueClass(kNavMeshProjectSettingsClassID, &NavMeshProjectSettings::CreateInstance,
        int32_t(sizeof(NavMeshProjectSettings)), ClassCallbacks{nullptr, nullptr, nullptr});
}

namespace
{
struct NavigationModuleInstallation
{
    NavigationModuleInstallation() { SetModuleRegistrationHook(kModuleSlotNavigation, &RegisterNavigationModule); }
};
NavigationModuleInstallation s_NavigationModuleInstallation;
} // namespace
