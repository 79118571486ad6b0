/*
 * Keeps one shared list of hooks that adding, removing and raising all reach through the same
 * accessor.
 */
#include "Runtime/Rendering/Camera/CameraEvents.h"

#include "Runtime/Core/Callbacks/CallbackArray.h"

namespace
{
CallbackArray<Camera&, CameraScriptEvent>& GetCameraScriptEventHooks()
{
    // Built on first use, so a hook added during static initialisation still finds the list
    // constructed.
    static CallbackArray<Camera&, CameraScriptEvent> s_Hooks;
    return s_Hooks;
}
} // namespace

void AddCameraScriptEventHook(CameraScriptEventHook hook)
{
    if (hook != nullptr && !GetCameraScriptEventHooks().Contains(hook))
        GetCameraScriptEventHooks().Register(hook);
}

void RemoveCameraScriptEventHook(CameraScriptEventHook hook)
{
    GetCameraScriptEventHooks().Unregister(hook);
}

void InvokeCameraScriptEvent(Camera& camera, CameraScriptEvent event)
{
    GetCameraScriptEventHooks().Invoke(camera, event);
}
