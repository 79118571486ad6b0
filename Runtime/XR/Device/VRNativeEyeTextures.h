#pragma once
// The GL device's questions about surfaces flagged as XR eye textures, answered by the published
// XR device: whether it makes the texture itself (its GL name then stands for the surface) and
// whether it releases it itself; and the Vulkan device's news of the eye surfaces it makes and
// destroys, with the engine image of each. Installed with the device manager and withdrawn with it; the
// answers come on the thread that executes graphics commands.

/// Installs (true) or withdraws (false) the answers.
void InstallVRNativeEyeTextureServices(bool install);
