/*
 * Hooks the web request module into the runtime's lifecycle: a static object installs the
 * registration function, which adds the initialise, script binding and clean-up callbacks, and
 * these start and stop the manager and its per-frame pump.
 */
#include "Runtime/Web/Requests/WebRequestModule.h"

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Web/Bindings/WebRequestScriptBindings.h"
#include "Runtime/Web/Requests/WebRequestManager.h"

namespace
{
struct WebRequestModuleInstallation
{
    WebRequestModuleInstallation() { SetModuleRegistrationHook(kModuleSlotWebRequest1, &RegisterWebRequestCallbacks); }
};
WebRequestModuleInstallation s_WebRequestModuleInstallation;

void WebRequestManagerPlayerLoopUpdate()
{
    // Looked up afresh each frame, since the manager can be null.
    if (WebRequestManager* manager = GetWebRequestManager())
        manager->Update();
}
} // namespace

void RegisterWebRequestCallbacks()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&InitializeWebRequestModule);
    callbacks.registerScriptBindings.Register(&RegisterWebRequestScriptBindings);
    callbacks.cleanup.Register(&CleanupWebRequestModule);
}

void InitializeWebRequestModule()
{
    if (WebRequestManager* manager = GetWebRequestManager())
        manager->Initialize();
    SetPlayerLoopEntry(WebRequestManager::kPlayerLoopEntry, &WebRequestManagerPlayerLoopUpdate);
}

void CleanupWebRequestModule()
{
    // The pump goes first, so that the player loop no longer enters the manager once it is shut
    // down.
    SetPlayerLoopEntry(WebRequestManager::kPlayerLoopEntry, nullptr);
    if (WebRequestManager* manager = GetWebRequestManager())
        manager->Shutdown();
}
