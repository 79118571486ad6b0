/*
 * Publishes a record of graphics functions to plug-ins and backs it with process-wide state: the
 * current renderer kind and an event id counter. At start-up the record is filled and registered,
 * and plug-ins then reach these functions through its pointers. Device events pass through the
 * shared callback registry, where the plug-ins' callbacks were added.
 */
#include "Runtime/Core/Plugins/PluginGraphicsEvents.h"

#include <atomic>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Plugins/PluginAPI.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
constexpr int32_t kRendererKindBeforeDevice = 4;
constexpr int32_t kDeviceEventInitialize = 0;

std::atomic<int32_t> s_PluginRendererKind {kRendererKindBeforeDevice};
PluginEventIDCounter s_PluginEventIDCounter;
PluginGraphicsInterface s_PluginGraphicsInterface = {};

void GraphicsRegisterDeviceEventCallback(PluginDeviceEventCallback callback)
{
    GetCallbackRegistry().gfxDeviceEvent.Register(callback);
}

void GraphicsUnregisterDeviceEventCallback(PluginDeviceEventCallback callback)
{
    GetCallbackRegistry().gfxDeviceEvent.Unregister(callback);
}

void RegisterPluginGraphicsInterface(void*)
{
    s_PluginGraphicsInterface.GetRenderer = &GetPluginRendererKind;
    s_PluginGraphicsInterface.RegisterDeviceEventCallback = &GraphicsRegisterDeviceEventCallback;
    s_PluginGraphicsInterface.UnregisterDeviceEventCallback = &GraphicsUnregisterDeviceEventCallback;
    s_PluginGraphicsInterface.ReserveEventIDRange = &ReservePluginEventIDRange;
    // The registry keeps this address, not a copy, so the record has static storage. It is filled
    // before it is registered, so a lookup that finds it sees the function pointers set.
    RegisterPluginInterface(kPluginGraphicsInterfaceIDHigh, kPluginGraphicsInterfaceIDLow, &s_PluginGraphicsInterface);
}

// Order 0 runs after the interface table is created at order -1; any earlier and the registration
// would be dropped.
RegisterRuntimeInitializeAndCleanup s_PluginGraphicsInterfaceInit(&RegisterPluginGraphicsInterface, nullptr, 0);
} // namespace

const PluginGraphicsInterface* GetPluginGraphicsInterface()
{
    return &s_PluginGraphicsInterface;
}

int32_t GetPluginRendererKind()
{
    return s_PluginRendererKind.load(std::memory_order_relaxed);
}

void SetPluginRendererKind(int32_t rendererKind)
{
    s_PluginRendererKind.store(rendererKind, std::memory_order_relaxed);
}

void SendDeviceEventToPlugins(int eventType, int32_t rendererKind)
{
    // The kind is stored before the callbacks run, so one that asks for the renderer during the
    // initialise event gets the new kind. For other event types the rendererKind argument is
    // ignored.
    if (eventType == kDeviceEventInitialize)
        SetPluginRendererKind(rendererKind);
    GetCallbackRegistry().gfxDeviceEvent.Invoke(eventType);
}

int32_t PluginEventIDCounter::Reserve(int32_t count)
{
    // Unsigned arithmetic: the counter wraps like the 32-bit value it is instead of overflowing.
    const uint32_t added = static_cast<uint32_t>(count);
    // fetch_add returns the old value, so the count is added again to give the new one. From 9,
    // reserving 3 returns 12, and reserving 2 more returns 14.
    return static_cast<int32_t>(m_Value.fetch_add(added, std::memory_order_relaxed) + added);
}

int32_t ReservePluginEventIDRange(int32_t count)
{
    return s_PluginEventIDCounter.Reserve(count);
}
