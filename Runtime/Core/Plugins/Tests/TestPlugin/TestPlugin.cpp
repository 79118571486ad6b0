// A native plug-in as a third party would write one, built against the plug-in interface alone:
// it fetches the graphics interface when loaded and remembers the device events it hears, which
// the tests read back through its exported query functions.
#include "Runtime/Core/Plugins/PluginAPI.h"

namespace
{
const PluginGraphicsInterface* s_Graphics = nullptr;
int s_LastDeviceEvent = -1;
int s_DeviceEventCount = 0;
int s_LastRenderingEvent = -1;

void OnTestPluginDeviceEvent(int eventType)
{
    s_LastDeviceEvent = eventType;
    ++s_DeviceEventCount;
}
} // namespace

extern "C" {

__attribute__((visibility("default"))) void QueltPluginLoad(PluginInterfaceRegistry* registry)
{
    if (registry == nullptr || registry->GetInterfaceSplit == nullptr)
        return;
    s_Graphics = static_cast<const PluginGraphicsInterface*>(
        registry->GetInterfaceSplit(kPluginGraphicsInterfaceIDHigh, kPluginGraphicsInterfaceIDLow));
    if (s_Graphics != nullptr)
        s_Graphics->RegisterDeviceEventCallback(&OnTestPluginDeviceEvent);
}

__attribute__((visibility("default"))) void QueltRenderingExtEvent(int eventId, void*)
{
    s_LastRenderingEvent = eventId;
}

/// Stops listening, so the plug-in can be unloaded while the engine keeps running.
__attribute__((visibility("default"))) void QueltTestPluginShutdown()
{
    if (s_Graphics != nullptr)
        s_Graphics->UnregisterDeviceEventCallback(&OnTestPluginDeviceEvent);
    s_Graphics = nullptr;
}

__attribute__((visibility("default"))) int QueltTestPluginLastDeviceEvent()
{
    return s_LastDeviceEvent;
}

__attribute__((visibility("default"))) int QueltTestPluginDeviceEventCount()
{
    return s_DeviceEventCount;
}

__attribute__((visibility("default"))) int QueltTestPluginLastRenderingEvent()
{
    return s_LastRenderingEvent;
}

__attribute__((visibility("default"))) int QueltTestPluginRenderer()
{
    return s_Graphics != nullptr ? s_Graphics->GetRenderer() : -1;
}

} // extern "C"
