/*
 * Hooks the video module into engine start-up: a static object sets the registration hook, the
 * hook fills the callback lists, and those callbacks later install the loop entries and script
 * bindings.
 */
#include "Runtime/Video/Manager/VideoModule.h"

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Video/Manager/VideoManager.h"
#include "Runtime/Video/Scripting/VideoBindings.h"
#include "Runtime/Video/Scripting/VideoModuleScriptingClasses.h"

namespace
{
struct VideoModuleRegistration
{
    // Runs before main, so it only stores a function pointer and touches no other video state.
    VideoModuleRegistration() { SetModuleRegistrationHook(kModuleSlotVideo, &RegisterVideoCallbacks); }
};
VideoModuleRegistration s_VideoModuleRegistration;
} // namespace

void RegisterVideoCallbacks()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // Each list refuses on its own when full, with the report.
    callbacks.initialize.Register(&InitializeVideoModule);
    callbacks.cleanup.Register(&CleanupVideoModule);
    callbacks.registerScriptBindings.Register(&RegisterVideoModuleScripting);
}

void RegisterVideoModuleScripting()
{
    RegisterVideoScriptBindings();
    InstallVideoScriptEvents();
}

void InitializeVideoModule()
{
    SetPlayerLoopEntry(kPlayerLoopEntryVideoUpdate, &RunVideoUpdateEntry);
    SetPlayerLoopEntry(kPlayerLoopEntryVideoTargetTextures, &RunVideoTargetTexturePass);
}

void CleanupVideoModule()
{
    // The update entry stays installed; it does nothing once the manager is gone.
    SetPlayerLoopEntry(kPlayerLoopEntryVideoTargetTextures, nullptr);
}
