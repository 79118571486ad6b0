/*
 * Hooks the WWW bridge's script bindings into engine start-up. A static object hands a
 * registration function to a module slot; that function, once run, adds three callbacks, of which
 * only the bindings one does any work.
 */
#include "Runtime/Web/Audio/Bindings/WebRequestWWWModule.h"

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Web/Audio/Bindings/WebRequestWWWBindings.h"

namespace
{
void InitializeWebRequestWWWModule() {}
void CleanupWebRequestWWWModule() {}

struct WebRequestWWWModuleInstallation
{
    // Only a function address is passed on here, so static initialisation does not touch the
    // callback lists.
    WebRequestWWWModuleInstallation() { SetModuleRegistrationHook(kModuleSlotWebRequest4, &RegisterWebRequestWWWModuleCallbacks); }
};
WebRequestWWWModuleInstallation s_WebRequestWWWModuleInstallation;
} // namespace

void RegisterWebRequestWWWModuleCallbacks()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&InitializeWebRequestWWWModule);
    callbacks.registerScriptBindings.Register(&RegisterWebRequestWWWBindings);
    callbacks.cleanup.Register(&CleanupWebRequestWWWModule);
}
