/*
 * Installs the module through a static object whose constructor stores the registration function
 * in a hook slot; when that function is called, it adds the initialize, script binding and cleanup
 * callbacks.
 */
#include "Runtime/Web/Audio/Bindings/WebRequestAudioModule.h"

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Web/Audio/Bindings/DownloadHandlerAudioBindings.h"

namespace
{
void InitializeWebRequestAudioModule() {}
void CleanupWebRequestAudioModule() {}

struct WebRequestAudioModuleInstallation
{
    WebRequestAudioModuleInstallation() { SetModuleRegistrationHook(kModuleSlotWebRequest3, &RegisterWebRequestAudioModuleCallbacks); }
};
// Nothing refers to this object by name; its construction during static initialization is what
// fills the slot.
WebRequestAudioModuleInstallation s_WebRequestAudioModuleInstallation;
} // namespace

void RegisterWebRequestAudioModuleCallbacks()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&InitializeWebRequestAudioModule);
    callbacks.registerScriptBindings.Register(&RegisterDownloadHandlerAudioBindings);
    callbacks.cleanup.Register(&CleanupWebRequestAudioModule);
}
