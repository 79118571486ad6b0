// A native plug-in that writes down every graphics device event it hears, for the tests that run
// a player or the scene harness and then check which device came up and went down. It hears the
// events both ways a plug-in can: the device event callback it registers with the graphics
// interface in QueltPluginLoad, and the "QueltSetGraphicsDevice" entry point. Each event is one
// line appended to the file that QUELT_DEVICE_EVENT_LOG names (nothing is written without it):
//
//     callback 0 21     the callback heard event 0 (initialise); the interface said renderer 21
//     device 1 21       QueltSetGraphicsDevice was told of event 1 (shut down) for renderer 21
//
// The line is written and the file closed at once, so a process that ends abruptly keeps what
// was heard until then.
#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/Plugins/PluginAPI.h"

namespace
{
const PluginGraphicsInterface* s_Graphics = nullptr;

void AppendEvent(const char* how, int eventType, int renderer)
{
    const char* path = std::getenv("QUELT_DEVICE_EVENT_LOG");
    if (path == nullptr || path[0] == '\0')
        return;
    if (FILE* file = std::fopen(path, "a"))
    {
        std::fprintf(file, "%s %d %d\n", how, eventType, renderer);
        std::fclose(file);
    }
}

void OnDeviceEvent(int eventType)
{
    AppendEvent("callback", eventType, s_Graphics != nullptr ? s_Graphics->GetRenderer() : -1);
}
} // namespace

extern "C" {

__attribute__((visibility("default"))) void QueltPluginLoad(PluginInterfaceRegistry* registry)
{
    if (registry == nullptr || registry->GetInterfaceSplit == nullptr)
        return;
    s_Graphics = static_cast<const PluginGraphicsInterface*>(
        registry->GetInterfaceSplit(kPluginGraphicsInterfaceIDHigh, kPluginGraphicsInterfaceIDLow));
    if (s_Graphics != nullptr && s_Graphics->RegisterDeviceEventCallback != nullptr)
        s_Graphics->RegisterDeviceEventCallback(&OnDeviceEvent);
}

__attribute__((visibility("default"))) void QueltSetGraphicsDevice(void*, int deviceType, int eventType)
{
    AppendEvent("device", eventType, deviceType);
}
}
