/*
 * Installs the texture module's registration hook in its slot during static initialisation, before
 * main runs. When that hook is called, it adds the module's three callbacks to the shared lists;
 * the one that does work is the registrar of the script bindings.
 */
#include "Runtime/Web/Texture/Bindings/WebRequestTextureModule.h"

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Web/Texture/Bindings/DownloadHandlerTextureBindings.h"

namespace
{
// Nothing to set up or tear down, yet both are registered: MediaDownloadModulesTests expects one
// new entry in each list.
void InitializeWebRequestTextureModule() {}
void CleanupWebRequestTextureModule() {}

struct WebRequestTextureModuleInstallation
{
    WebRequestTextureModuleInstallation() { SetModuleRegistrationHook(kModuleSlotWebRequest2, &RegisterWebRequestTextureModuleCallbacks); }
};
WebRequestTextureModuleInstallation s_WebRequestTextureModuleInstallation;
} // namespace

void RegisterWebRequestTextureModuleCallbacks()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&InitializeWebRequestTextureModule);
    callbacks.registerScriptBindings.Register(&RegisterDownloadHandlerTextureBindings);
    callbacks.cleanup.Register(&CleanupWebRequestTextureModule);
}
