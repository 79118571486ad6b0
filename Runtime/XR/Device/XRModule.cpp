// The XR module's place among the optional modules: its registration function fills the VR slot
// during static initialisation, and when the core registers the modules it adds the device
// manager's creation, the XR script bindings and the clean-up to the module lifecycle lists.
#include "Runtime/XR/Device/XRModule.h"

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Services/XRScriptServices.h"
#include "Runtime/XR/Device/VRDeviceManager.h"

namespace
{
struct XRModuleInstallation
{
    XRModuleInstallation() { SetModuleRegistrationHook(kModuleSlotVR1, &RegisterVRCallbacks); }
};
XRModuleInstallation s_XRModuleInstallation;
} // namespace

void CleanupXRModuleManager()
{
    DestroyVRDeviceManager();
}

void RegisterXRScriptBindings()
{
    if (XRScriptBindingsHook hook = GetXRScriptBindingsHook())
        hook();
}

void RegisterVRCallbacks()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&CreateVRDeviceManager);
    callbacks.registerScriptBindings.Register(&RegisterXRScriptBindings);
    callbacks.cleanup.Register(&CleanupXRModuleManager);
}
