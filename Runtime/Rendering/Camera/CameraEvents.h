#pragma once
// The managed side of a camera's script notifications: after "OnPreCull", "OnPreRender" and
// "OnPostRender" reach the GameObject's components, the scripting class Camera's static events
// FireOnPreCull, FireOnPreRender and FireOnPostRender are raised with the camera. The script
// bindings raise them through a hook they add here; with no hook added nothing more happens.
// Main thread.
#include <cstdint>

class Camera;

enum CameraScriptEvent : int32_t
{
    kCameraScriptEventPreCull = 0,
    kCameraScriptEventPreRender = 1,
    kCameraScriptEventPostRender = 2,
};

/// Raises `event` for `camera` on the managed side; a managed exception is logged by the
/// invocation layer and does not stop the caller.
using CameraScriptEventHook = void (*)(Camera& camera, CameraScriptEvent event);

/// Adds `hook` (adding it twice keeps one entry; null is ignored).
void AddCameraScriptEventHook(CameraScriptEventHook hook);
/// Takes `hook` out; one not added is ignored.
void RemoveCameraScriptEventHook(CameraScriptEventHook hook);
/// Runs every hook with the camera and the event, oldest first.
void InvokeCameraScriptEvent(Camera& camera, CameraScriptEvent event);
