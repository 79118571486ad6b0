#include "Runtime/Cloud/WebServices/CloudWebServicesModule.h"

#include "Runtime/Cloud/WebServices/CloudWebServicesManager.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

namespace
{
struct CloudWebServicesModuleRegistration
{
    CloudWebServicesModuleRegistration() { SetModuleRegistrationHook(kModuleSlotCloudConnect, &RegisterCloudWebServicesModule); }
};
CloudWebServicesModuleRegistration s_CloudWebServicesModuleRegistration;
} // namespace

// The services themselves come with the cloud connect subsystem; until then the module's entries
// have nothing to do.
void RegisterCloudWebServicesScriptBindings() {}
void InitializeCloudWebServicesModule() {}
void CleanupCloudWebServicesModule() {}

void RegisterCloudWebServicesModule()
{
    RegisterCatalogueClass(CloudWebServicesManager::GetClassTypeRecord()->persistentTypeID, &CloudWebServicesManager::CreateInstance,
        int32_t(sizeof(CloudWebServicesManager)), ClassCallbacks{nullptr, nullptr, nullptr});
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.registerScriptBindings.Register(&RegisterCloudWebServicesScriptBindings);
    callbacks.initialize.Register(&InitializeCloudWebServicesModule);
    callbacks.cleanup.Register(&CleanupCloudWebServicesModule);
}
