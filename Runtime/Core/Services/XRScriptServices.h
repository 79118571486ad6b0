#pragma once
// Two seams between the XR script bindings, the XR module and the device manager, which all stand
// in different layers. The bindings layer installs its registrar during static initialisation; the
// XR module's entry in the script-binding list runs it, so the XR family is bound exactly when the
// module is linked in. The XR module installs the device manager's script operations while the
// manager exists; they act with or without a loaded device. Main thread.
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

/// Registers the XR and test-mock internal calls.
using XRScriptBindingsHook = void (*)();
/// Installs the registrar (null: none; the XR module's entry then binds nothing).
void SetXRScriptBindingsHook(XRScriptBindingsHook hook);
XRScriptBindingsHook GetXRScriptBindingsHook();

/// What scripts ask of the device manager. The default is no manager: nothing loads or changes
/// and no device is supported.
class XRDeviceManagerScriptServices
{
public:
    virtual ~XRDeviceManagerScriptServices() = default;
    /// Enables or disables the loaded device (a device that cannot be disabled says so).
    virtual void SetDeviceEnabled(bool enable) { (void)enable; }
    /// Loads the first device of `names` that can be loaded, enabled when `enable`.
    virtual void LoadDeviceByName(const dynamic_array<core::string>& names, bool enable)
    {
        (void)names;
        (void)enable;
    }
    /// The names of the devices this build supports, in the build settings' order.
    virtual dynamic_array<core::string> GetSupportedDevices() const { return dynamic_array<core::string>(); }
};

/// The installed services, or the default; never null.
XRDeviceManagerScriptServices& GetXRDeviceManagerScriptServices();
/// Installs `services` (null restores the default); the caller keeps them alive.
void SetXRDeviceManagerScriptServices(XRDeviceManagerScriptServices* services);
