#pragma once
// The device layer's two lists for objects that others keep of the device (stencil states they
// interned, buffers they uploaded): one list is run when those objects must be made anew (the GL
// context was re-created), the other when they go (before that re-creation, and before the main
// device is destroyed), so that no holder keeps a pointer into a device that forgot it. Holders
// register from their class initialisation and take their entries out at class clean-up; a full
// list refuses the entry with the callback lists' message. Main thread, with the device current.
#include "Runtime/Core/Callbacks/CallbackArray.h"

/// Run when device objects are to be (re)created.
CallbackArray<>& GetRecreateDeviceObjectsCallbacks();
/// Run when device objects are released.
CallbackArray<>& GetReleaseDeviceObjectsCallbacks();

/// Runs the release list in registration order: while the device still holds the old objects.
void ReleaseDeviceObjects();
/// Runs the recreate list in registration order: once the device can make objects again.
void RecreateDeviceObjects();
