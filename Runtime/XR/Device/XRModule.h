#pragma once
// The XR module's registration among the optional modules (slot kModuleSlotVR1). Main thread.

/// Appends the device manager's creation to the engine-initialisation list, the XR script bindings
/// to the script-binding list and the manager's clean-up to the engine-cleanup list of
/// ModuleCallbacks; a full list is reported and that entry left out.
void RegisterVRCallbacks();
/// The script-binding entry: runs the registrar the bindings layer installed (none: nothing).
void RegisterXRScriptBindings();
/// The engine-cleanup entry: the device is unloaded and the manager freed.
void CleanupXRModuleManager();
