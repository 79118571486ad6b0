#pragma once
// The graphics interface plug-ins fetch from the registry: the renderer kind, device events
// (delivered through CallbackRegistry::gfxDeviceEvent) and rendering event ids.
#include <atomic>
#include <cstdint>

struct PluginGraphicsInterface;

/// Hands out rendering event ids; each reservation is one atomic add. Any thread.
class PluginEventIDCounter
{
public:
    /// Adds `count` and returns the value after the addition.
    int32_t Reserve(int32_t count);

private:
    std::atomic<uint32_t> m_Value {9};
};

/// The record registered under the graphics interface identifier. Main thread.
const PluginGraphicsInterface* GetPluginGraphicsInterface();
/// The renderer kind plug-ins see; 4 until the device's initialise event stores another. Any thread.
int32_t GetPluginRendererKind();
/// Stores the renderer kind plug-ins see. Main thread (graphics device layer).
void SetPluginRendererKind(int32_t rendererKind);
/// Tells plug-ins of a device event: event type 0 (device initialised) first stores the renderer
/// kind, then every device event callback hears the type. Main thread (graphics device layer).
void SendDeviceEventToPlugins(int eventType, int32_t rendererKind);
/// Reserves `count` event ids; returns the counter after the addition (it starts at 9). Any thread.
int32_t ReservePluginEventIDRange(int32_t count);
