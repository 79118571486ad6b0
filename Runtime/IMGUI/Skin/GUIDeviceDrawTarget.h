#pragma once
// The device-backed GUI target: projections, viewport and the clip-texture matrix on the calling
// thread's graphics device, quads through the GUI texture draws with the clip material, text meshes
// with the clip-text material. The module installs it at initialisation. Main thread.

/// Installs the device-backed target as the GUI's device target.
void InstallGUIDeviceDrawTarget();
/// Puts the do-nothing target back when the device-backed one is installed.
void RemoveGUIDeviceDrawTarget();
