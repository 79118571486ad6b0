#pragma once
// Graphics device and render events forwarded to every loaded native plug-in, in load order.
// Main thread (the graphics device layer calls these when its device is made or destroyed, and
// from its plug-in event operation).
#include <cstdint>

/// Plug-ins' view of the device: event 0 (initialise) stores `deviceType` as the renderer kind
/// plug-ins see, then the device event callbacks hear the event, then every plug-in's
/// "QueltSetGraphicsDevice" (device, deviceType, eventType).
void SendGfxDeviceEventToPlugins(void* device, int32_t deviceType, int32_t eventType);
/// While a device exists: every plug-in's "QueltRenderEvent" (eventId), each inside the device's
/// plug-in event bracket. Nothing without a device.
void SendRenderEventToPlugins(int32_t eventId);
