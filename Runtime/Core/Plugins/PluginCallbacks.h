#pragma once
// Native plug-ins that export rendering event or query functions; rendering and XR code call them
// through this list. Main thread.
#include <cstdint>

#include "Runtime/Core/Plugins/PluginAPI.h"

/// Issues one plug-in callback with data on the calling thread's graphics device.
using PluginCallbackIssueHook = void (*)(QueltRenderingExtEventFunction callback, void* data);

/// Adds a plug-in's callbacks; nothing when both are null.
void AddPluginCallbacks(void* library, QueltRenderingExtEventFunction renderingEvent,
    QueltRenderingExtQueryFunction renderingQuery);
/// Forgets every plug-in's callbacks (the plug-in loader's shutdown).
void ClearPluginCallbacks();
/// Calls renderingEvent(eventId, data) of every plug-in that has one, in list order.
void InvokePluginRenderingEvents(int eventId, void* data);
/// Has the graphics device issue every plug-in's rendering event callback with data, in list
/// order; nothing while no device has installed its issue hook.
void IssuePluginRenderingEvents(void* data);
/// Asks every plug-in's query callback (all of them). Mode 0: true when none answered true;
/// mode 1: true when one did; any other mode: false. An empty list answers false.
bool InvokePluginEventCallbacks(int query, int mode);
/// Installed by the graphics device layer (null removes it).
void SetPluginCallbackIssueHook(PluginCallbackIssueHook hook);
