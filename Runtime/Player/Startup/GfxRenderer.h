#pragma once
// Device type numbers, shared by the player, the platform layer and the device layer. This player
// creates 4 (null), 8, 11 and 17 (OpenGL ES 2, ES 3 and core) and 21 (Vulkan); the other numbers
// occur in the build settings' list of graphics APIs and in the device layer's name table
// (GfxDeviceRenderer.h). Any thread.
#include <cstdint>

enum GfxDeviceRenderer : int32_t
{
    /// No renderer asked for (the forced-renderer option's default).
    kGfxRendererNone = -1,
    kGfxRendererOpenGL = 0,
    kGfxRendererD3D9 = 1,
    kGfxRendererD3D11 = 2,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererPSVita = 12,
    kGfxRendererPS4 = 13,
    kGfxRendererXboxOne = 14,
    kGfxRendererPSM = 15,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererD3D12 = 18,
    kGfxRenderer3DS = 19,
    kGfxRendererWiiU = 20,
    kGfxRendererVulkan = 21,
    kGfxRendererSwitch = 22,
    kGfxRendererCount = 23,
};
