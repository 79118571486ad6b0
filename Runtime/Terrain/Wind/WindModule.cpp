/*
 * Static initialisation stores RegisterWindModule in the wind slot; when it is run, it registers
 * the zone class and then adds the three module callbacks. The bindings hook is read only when the
 * script-bindings callback runs, so it may be installed after the module is registered.
 */
#include "Runtime/Terrain/Wind/WindModule.h"

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
// Constant-initialised, so a hook set from another file's static constructor cannot be overwritten
// by a later construction of this slot.
constinit SeamSlot<WindScriptBindingsHook> s_WindScriptBindingsHook;

struct WindModuleRegistration
{
    WindModuleRegistration() { SetModuleRegistrationHook(kModuleSlotWind, &RegisterWindModule); }
};
WindModuleRegistration s_WindModuleRegistration;
} // namespace

void SetWindScriptBindingsHook(WindScriptBindingsHook hook)
{
    s_WindScriptBindingsHook.Set(hook);
}

WindScriptBindingsHook GetWindScriptBindingsHook()
{
    return s_WindScriptBindingsHook.Get();
}

void RegisterWindScriptBindings()
{
    if (WindScriptBindingsHook hook = s_WindScriptBindingsHook.Get())
        hook();
}

// The zones need nothing set up or torn down: the manager holds storage only while zones are
// listed.
void InitializeWindModule() {}
void CleanupWindModule() {}

void RegisterWindModule()
{
    RegisterWindZoneClass();
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.registerScriptBindings.Register(&RegisterWindScriptBindings);
    callbacks.initialize.Register(&InitializeWindModule);
    callbacks.cleanup.Register(&CleanupWindModule);
}
