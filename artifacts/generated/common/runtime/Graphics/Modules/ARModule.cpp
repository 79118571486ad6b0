// The AR unit's registration among the optional modules and its binding entry.
#include "artifacts/generated/common/runtime/Graphics/Modules/ARModule.h"

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"

namespace
{
struct ARModuleInstallation
{
    ARModuleInstallation() { SetModuleRegistrationHook(kModuleSlotVR2, &RegisterARModule); }
};
ARModuleInstallation s_ARModuleInstallation;
} // namespace

void RegisterARModule()
{
    GetModuleCallbacks().registerScriptBindings.Register(&RegisterARInternalCalls);
}

void RegisterARInternalCalls()
{
    RegisterTangoBindings();
}
