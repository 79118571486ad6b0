/*
 * Forwards device and render events by walking the native plug-in list and calling the function
 * pointer each plug-in holds for that event, skipping null ones.
 */
#include "Runtime/Player/Plugins/NativePluginEvents.h"

#include "Runtime/Core/Plugins/PluginGraphicsEvents.h"
#include "Runtime/Player/Plugins/NativePluginList.h"
#include "Runtime/Player/Plugins/PluginDeviceServices.h"

void SendGfxDeviceEventToPlugins(void* device, int32_t deviceType, int32_t eventType)
{
    SendDeviceEventToPlugins(eventType, deviceType);
    // By index: a plug-in's handler may load another plug-in, which grows the list.
    for (size_t index = 0; index < GetNativePluginCount(); ++index)
    {
        const QueltSetGraphicsDeviceFunction setDevice = GetNativePlugin(index)->m_SetGraphicsDevice;
        if (setDevice != nullptr)
            setDevice(device, deviceType, eventType);
    }
}

void SendRenderEventToPlugins(int32_t eventId)
{
    PluginDeviceServices& device = GetPluginDeviceServices();
    if (!device.HasDevice())
        return;
    for (size_t index = 0; index < GetNativePluginCount(); ++index)
    {
        const QueltRenderEventFunction renderEvent = GetNativePlugin(index)->m_RenderEvent;
        // Skipped before the bracket opens, so the device sees no empty begin and end pair.
        if (renderEvent == nullptr)
            continue;
        device.BeginPluginEvent();
        renderEvent(eventId);
        device.EndPluginEvent();
    }
}
