#pragma once
// The platform side of a graphics renderer, prepared before the device is made: the main OpenGL
// context for "OpenGL Core" (17), a probe for "Vulkan" (21), nothing for "Null" (4). Start-up
// calls it with the forced renderer, or for each of the build settings' graphics APIs in order
// until one succeeds. Main thread.
#include <cstdint>

#include "Platform/Linux/Display/WindowSystem.h"

/// 2 when a Vulkan instance with at least one physical device can be made, otherwise 0; prints
/// "Vulkan detection: %d\n". Installed by the Vulkan device layer.
using VulkanDetectionHook = int32_t (*)();
/// Installs the probe; null restores the default (no Vulkan).
void SetVulkanDetectionHook(VulkanDetectionHook hook);

/// True when the renderer can be used. OpenGL core makes the master context for the window with
/// the version of `glContextVersionIndex` (0 means 12, 4.5) and the creation fallback, printing
/// the minimum requirements when none can be made; an unknown renderer is reported as an error.
bool CreateGfxDeviceForRenderer(int32_t renderer, int32_t glContextVersionIndex, PlatformWindow* window);
