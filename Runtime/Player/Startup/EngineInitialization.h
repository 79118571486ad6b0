#pragma once
// The fixed sequences between the player's start-up code and the subsystems it wakes: the core
// initialisation before any window exists, the graphics initialisation that creates the device and
// prints the engine banner, and the graphics shutdown (the clean-up steps around scene loads are in
// Scenes/SceneCleanup.h). The order of the calls is the design. Main thread only.
#include <cstdint>

/// Always true. Registers and numbers the classes unless the process did so already (they are
/// registered once per process), installs the unused-asset unload, the player settings' hooks and
/// application texts and the engine clean-up's graphics steps, keeping what was installed before,
/// and points the joystick-name registry at the platform layer.
bool InitializeEngine();
/// False when no graphics device could be created (nothing later is initialised then).
bool InitializeEngineGraphics(bool batchMode);
/// Always true.
bool CleanupEngineGraphics();
/// Whether InitializeEngineGraphics completed and CleanupEngineGraphics has not run since.
bool IsEngineGraphicsInitialized();
/// The scripting runtime's execution-order comparison of two objects.
bool CompareObjectsByExecutionOrder(int32_t first, int32_t second);
