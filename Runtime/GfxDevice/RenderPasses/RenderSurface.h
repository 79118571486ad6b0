#pragma once
// The device-independent head of every colour or depth surface; each device appends its own
// fields and GetRenderSurfaceSize tells a device's full record size.
#include <cstdint>

/// Flag set by the caller: the surface needs no memory of its own.
constexpr uint32_t kRenderSurfaceMemoryless = 0x2000;
/// Flag set by the base when the platform creation failed.
constexpr uint32_t kRenderSurfaceCreationFailed = 0x40;

struct RenderSurface
{
    uint32_t m_TextureID;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_VolumeDepth;
    int32_t m_Samples;
    uint32_t m_Flags;
    int32_t m_Dimension;
    uint8_t m_LoadAction;
    uint8_t m_StoreAction;
    bool m_ColorSurface;
    bool m_BackBuffer;
};
