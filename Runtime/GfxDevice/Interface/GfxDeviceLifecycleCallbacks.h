#pragma once
// Three lists that modules append to for the device's creation, its shutdown and the release of
// the canvas' batch data. Nothing in the player runs them: a module's entry there never takes
// effect, and the device objects' own lists (GfxDeviceObjectCallbacks.h) are the ones that run. A
// full list refuses an entry with the callback lists' message. Main thread.
#include "Runtime/Core/Callbacks/CallbackArray.h"

CallbackArray<>& GetGfxDeviceCreatedCallbacks();
CallbackArray<>& GetGfxDeviceShutdownCallbacks();
CallbackArray<>& GetGfxDeviceBatchDataReleaseCallbacks();
