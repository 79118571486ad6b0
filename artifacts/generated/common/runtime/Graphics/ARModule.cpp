// The AR unit's registration among the optional modules and its binding entry.
#include "artifacts/generated/common/runtime/Graphics/ARModule.h"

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
    // Module registration runs with the class registration and again with the engine's module
    // start; the entry goes into the list once, so each name is registered once.
    CallbackArray<>& bindings = GetModuleCallbacks().registerScriptBindings;
    if (!bindings.Contains(&RegisterARInternalCalls))
        bindings.Register(&RegisterARInternalCalls);
}

void RegisterARInternalCalls()
{
    RegisterTangoBindings();
}
