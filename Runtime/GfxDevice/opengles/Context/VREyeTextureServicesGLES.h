#pragma once
// What the GL surface code asks of the XR device subsystem, which stands above it, for a surface
// flagged as a VR eye texture (0x400): whether the VR device provides the texture's storage itself
// (it may put another GL texture in place of the surface's) and whether it releases the texture
// itself. Until that subsystem installs its answers there is no VR device and both answer false.
// Device thread.
#include <cstdint>

struct RenderSurface;
struct TextureGLES;

struct VREyeTextureServicesGLES
{
    /// `glName` in: the surface's GL texture; out: the texture to use. True when the VR device
    /// allocated the storage.
    bool (*m_ProvideEyeTexture)(uint32_t& glName, RenderSurface* surface, int32_t reserved, TextureGLES* record);
    /// True when the VR device released the eye texture itself.
    bool (*m_ReleaseEyeTexture)(int32_t reserved, RenderSurface* surface);
};

/// Installs the services (kept, not copied); null restores the defaults.
void SetVREyeTextureServicesGLES(const VREyeTextureServicesGLES* services);
bool ProvideVREyeTextureGLES(uint32_t& glName, RenderSurface* surface, TextureGLES* record);
bool ReleaseVREyeTextureGLES(RenderSurface* surface);
