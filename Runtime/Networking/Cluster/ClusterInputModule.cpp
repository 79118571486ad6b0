/*
 * Hooks cluster input into the engine's start, frame loop and clean-up. A static object installs
 * the registration function, which adds the script bindings, start and clean-up hooks. The start
 * hook does not initialise anything itself but adds a further hook that runs once graphics are
 * ready. That one makes the device registry and installs the frame step, and clean-up undoes both.
 */
#include "Runtime/Networking/Cluster/ClusterInputModule.h"

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Networking/Cluster/Bindings/ClusterInputBindings.h"
#include "Runtime/Networking/Cluster/ClusterInputDeviceRegistry.h"
#include "Runtime/Networking/Cluster/ClusterInputManager.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"

namespace
{
// The Contains check is what makes repeated registration harmless.
void RegisterClusterInputHookOnce(CallbackArray<>& list, CallbackArray<>::Function function)
{
    if (!list.Contains(function))
        list.Register(function);
}

void AddGraphicsInitializedEntry()
{
    RegisterClusterInputHookOnce(GetCallbackRegistry().engineGraphicsInitialized, &InitializeClusterInput);
}

struct ClusterInputInstallation
{
    ClusterInputInstallation() { SetModuleRegistrationHook(kModuleSlotClusterInput2, &RegisterClusterInputCallbacks); }
};
// Its constructor runs during static initialisation, so the hook is normally in place before the
// engine starts.
ClusterInputInstallation s_ClusterInputInstallation;
} // namespace

void RegisterClusterInputCallbacks()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    RegisterClusterInputHookOnce(callbacks.registerScriptBindings, &RegisterClusterInputBindings);
    RegisterClusterInputHookOnce(callbacks.initialize, &AddGraphicsInitializedEntry);
    RegisterClusterInputHookOnce(callbacks.cleanup, &CleanupClusterInput);
}

void InitializeClusterInput()
{
    // Called only for its effect of making the registry now instead of in the first frame.
    ClusterInputDeviceRegistry::Get();
    SetPlayerLoopEntry(kPlayerLoopEntryClusterInput, &ClusterInputFrameStep);
}

void CleanupClusterInput()
{
    // The step goes first: if it ran after Destroy, its call to Get would make a new registry.
    SetPlayerLoopEntry(kPlayerLoopEntryClusterInput, nullptr);
    ClusterInputDeviceRegistry::Destroy();
}

void ClusterInputFrameStep()
{
    // The registry holds the device-reading check: a slave takes its inputs from the master's
    // frame state.
    ClusterInputDeviceRegistry::Get().Update();
}
