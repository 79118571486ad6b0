// The UI canvas module's place among the optional modules: a program that links it registers its
// script bindings and its (empty) start and stop steps. CanvasRenderer, CanvasGroup and Canvas
// register themselves against their catalogue records during static initialisation; the Canvas
// class's initialisation creates the UI manager.
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/UI/Module/UIModule.h"

namespace
{
void InitializeUIModule() {}
void CleanupUIModule() {}

struct UIModuleInstallation
{
    UIModuleInstallation() { SetModuleRegistrationHook(kModuleSlotUICanvas, &RegisterUICallbacks); }
};
UIModuleInstallation s_UIModuleInstallation;
} // namespace

void RegisterUICallbacks()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // Each list refuses on its own when full, with the callback lists' report.
    callbacks.registerScriptBindings.Register(&RegisterUIScriptBindings);
    callbacks.initialize.Register(&InitializeUIModule);
    callbacks.cleanup.Register(&CleanupUIModule);
}
