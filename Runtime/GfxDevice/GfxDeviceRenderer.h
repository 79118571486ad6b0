#pragma once
// Device type numbers. This player creates 4 (null), 8, 11 and 17 (OpenGL ES 2, ES 3 and core)
// and 21 (Vulkan); the other numbers occur in the build settings' list of graphics APIs and in
// the name table. Any thread.
#include <cstdint>

enum GfxDeviceRenderer : int32_t
{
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

/// The type's name; "" for numbers without one, "Unknown device type" above 22 (negative numbers
/// count as the large unsigned values they are).
const char* GetGfxDeviceRendererName(GfxDeviceRenderer renderer);
