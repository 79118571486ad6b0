// The XR script seams' slots and the default device manager operations.
#include "Runtime/Core/Services/XRScriptServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// Constant initialisation matters here: the hook is installed during static initialisation, and a
// constructor running later could wipe it.
constinit SeamSlot<XRScriptBindingsHook> s_XRScriptBindingsHook;

XRDeviceManagerScriptServices& DefaultDeviceManagerScriptServices()
{
    // The base class itself serves as the default, since its methods do nothing.
    static XRDeviceManagerScriptServices services;
    return services;
}

// Null means that nothing is installed; the getter then substitutes the default object, which is
// only built when first needed.
constinit SeamSlot<XRDeviceManagerScriptServices*> s_DeviceManagerScriptServices;
} // namespace

void SetXRScriptBindingsHook(XRScriptBindingsHook hook)
{
    s_XRScriptBindingsHook.Set(hook);
}

XRScriptBindingsHook GetXRScriptBindingsHook()
{
    return s_XRScriptBindingsHook.Get();
}

XRDeviceManagerScriptServices& GetXRDeviceManagerScriptServices()
{
    XRDeviceManagerScriptServices* services = s_DeviceManagerScriptServices.Get();
    return services != nullptr ? *services : DefaultDeviceManagerScriptServices();
}

void SetXRDeviceManagerScriptServices(XRDeviceManagerScriptServices* services)
{
    s_DeviceManagerScriptServices.Set(services);
}
