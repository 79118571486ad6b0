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
/// Answers the global job queue InitializeEngineGraphics makes, as InitializeJobSystem takes it
/// (Runtime/Core/Jobs/JobSystem.h): kJobQueueWorkersNone runs every job inline on the main thread.
using JobQueueWorkersHook = int32_t (*)();
/// Installs the queue's choice before PlayerMain (a program that runs the player's own start-up
/// with a queue of its own choosing); null restores the default, one worker per usable processor
/// beyond the first.
void SetJobQueueWorkersHook(JobQueueWorkersHook hook);
/// False when no graphics device could be created (nothing later is initialised then).
bool InitializeEngineGraphics(bool batchMode);
/// Always true.
bool CleanupEngineGraphics();
/// Whether InitializeEngineGraphics completed and CleanupEngineGraphics has not run since.
bool IsEngineGraphicsInitialized();
/// The scripting runtime's execution-order comparison of two objects.
bool CompareObjectsByExecutionOrder(int32_t first, int32_t second);
