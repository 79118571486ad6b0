/*
 * Owns the two device-object lists and runs them through Invoke; accessors return references, so
 * registration and the two run functions work on the same list instances.
 */
#include "Runtime/GfxDevice/Interface/GfxDeviceObjectCallbacks.h"

namespace
{
// Constant-initialised: class initialisation registers before main.
constinit CallbackArray<> g_RecreateDeviceObjects;
constinit CallbackArray<> g_ReleaseDeviceObjects;
} // namespace

CallbackArray<>& GetRecreateDeviceObjectsCallbacks()
{
    return g_RecreateDeviceObjects;
}

CallbackArray<>& GetReleaseDeviceObjectsCallbacks()
{
    return g_ReleaseDeviceObjects;
}

void ReleaseDeviceObjects()
{
    g_ReleaseDeviceObjects.Invoke();
}

void RecreateDeviceObjects()
{
    g_RecreateDeviceObjects.Invoke();
}
