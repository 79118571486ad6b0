#pragma once
// A texture's sampler settings (stored as "m_TextureSettings" in every texture), the process-wide
// anisotropy limits that clamp them, the fall-backs that fit them to the device, and Apply, which
// hands the final values to the device. Main thread.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h" // TextureID

struct GfxTextureSamplerSettings;

struct GLTextureSettings
{
    /// 0 point, 1 bilinear, 2 trilinear.
    int32_t m_FilterMode = 1;
    /// 0 and 1 both mean no anisotropic filtering.
    int32_t m_Aniso = 1;
    float m_MipBias = 0.0f;
    /// 0 repeat, 1 clamp, 2 mirror, 3 mirror once.
    int32_t m_WrapU = 0;
    int32_t m_WrapV = 0;
    int32_t m_WrapW = 0;

    /// Filter bilinear, anisotropy 1, bias 0, every axis repeating.
    void Reset();
    /// Clamps the filter mode to 0..2 and the wrap modes to 0..3.
    void CheckConsistency();
    /// 1 with anisotropy or filter 0, else the level clamped to the current limits.
    int32_t GetEffectiveAniso() const;
    /// Point filtering for half or float formats the device cannot filter.
    void ApplyTextureFormatFilterFallback(int32_t textureFormat);
    /// Point filtering for half, float or depth render-texture formats the device cannot filter.
    void ApplyRenderFormatFilterFallback(int32_t renderTextureFormat);
    /// The values the device receives for a texture of `dimension` (see Apply); the record itself
    /// is left as it is.
    void ComputeDeviceSettings(int32_t dimension, bool hasMipMaps, int32_t colorSpace, int32_t shadowSamplingMode,
        bool notPowerOfTwo, GfxTextureSamplerSettings& out) const;
    /// SetTextureParams of the calling thread's device (else the main device) with those values.
    void Apply(TextureID texture, int32_t dimension, bool hasMipMaps, int32_t colorSpace, int32_t shadowSamplingMode,
        bool notPowerOfTwo) const;

    /// "GLTextureSettings" version 2; version 1 stored one "m_WrapMode" for all three axes.
    static const char* GetTypeString() { return "GLTextureSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// Stores the anisotropy limits; a minimum below 1 or a maximum above 16 is reported and kept.
void SetAnisoLimits(int32_t minimum, int32_t maximum);
void GetAnisoLimits(int32_t& minimum, int32_t& maximum);
