#pragma once
// The renderers the player and the platform layer name, by their device type numbers. The device
// layer keeps the whole table of types itself (its files never include this one). Any thread.
#include <cstdint>

enum GfxRenderer : int32_t
{
    kGfxRendererNone = -1,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererVulkan = 21,
};
