/*
 * Defines the three lists as single shared instances and returns them by reference, so an append
 * through an accessor lands in the list itself, not in a copy.
 */
#include "Runtime/GfxDevice/Interface/GfxDeviceLifecycleCallbacks.h"

namespace
{
// Constant-initialised: modules may append before main.
constinit CallbackArray<> g_DeviceCreated;
constinit CallbackArray<> g_DeviceShutdown;
constinit CallbackArray<> g_BatchDataRelease;
} // namespace

CallbackArray<>& GetGfxDeviceCreatedCallbacks()
{
    return g_DeviceCreated;
}

CallbackArray<>& GetGfxDeviceShutdownCallbacks()
{
    return g_DeviceShutdown;
}

CallbackArray<>& GetGfxDeviceBatchDataReleaseCallbacks()
{
    return g_BatchDataRelease;
}
