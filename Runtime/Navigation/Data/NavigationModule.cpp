#include "Runtime/Navigation/Data/NavigationModule.h"

#include <cstdint>

#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Data/NavMeshProjectSettings.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

void RegisterNavigationModule()
{
    // Module registration may run again after the classes were numbered; registering anew would
    // drop the record's numbering.
    const TypeRecord* record = NavMeshData::GetClassTypeRecord();
    if (record == nullptr || record->factory != &NavMeshData::CreateInstance)
        RegisterCatalogueClass(kNavMeshDataClassID, &NavMeshData::CreateInstance, int32_t(sizeof(NavMeshData)),
            ClassCallbacks{nullptr, nullptr, nullptr});
    const TypeRecord* settings = NavMeshProjectSettings::GetClassTypeRecord();
    if (settings == nullptr || settings->factory != &NavMeshProjectSettings::CreateInstance)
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
