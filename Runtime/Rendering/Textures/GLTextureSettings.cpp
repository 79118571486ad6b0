/*
 * Turns stored sampler settings into values the device can take and hands them over. Apply builds
 * them through ComputeDeviceSettings, which adjusts copies and leaves the record as requested. The
 * two format fall-backs overwrite m_FilterMode instead, so they have to run before Apply to have
 * an effect. The anisotropy limits and the mirror warning flag are process-wide and have no lock.
 */
#include "Runtime/Rendering/Textures/GLTextureSettings.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
int32_t g_UserMinAniso = 1;
int32_t g_UserMaxAniso = 16;
bool g_MirrorOnceWarned = false;

constexpr int32_t kSamplerDimension2D = 2;
}

void SetAnisoLimits(int32_t minimum, int32_t maximum)
{
    // Stored before the checks, so reported values take effect too. Nothing here applies textures
    // again; a new limit reaches a texture at its next Apply.
    g_UserMinAniso = minimum;
    g_UserMaxAniso = maximum;
    if (minimum < 1)
        ReportFixedPlace("gUserMinAniso < 1", kLogModeError);
    if (maximum > 16)
        ReportFixedPlace("gUserMaxAniso > 16", kLogModeError);
}

void GetAnisoLimits(int32_t& minimum, int32_t& maximum)
{
    minimum = g_UserMinAniso;
    maximum = g_UserMaxAniso;
}

void GLTextureSettings::Reset()
{
    *this = GLTextureSettings();
}

void GLTextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapU = std::clamp(m_WrapU, 0, 3);
    m_WrapV = std::clamp(m_WrapV, 0, 3);
    m_WrapW = std::clamp(m_WrapW, 0, 3);
}

int32_t GLTextureSettings::GetEffectiveAniso() const
{
    // Level 0 and point filtering bypass the limits, while level 1 does not: with limits 4 and 16
    // it becomes 4.
    if (m_Aniso == 0 || m_FilterMode == 0)
        return 1;
    // The limits as stored, even when out of order: the maximum wins, as a plain clamp would.
    return std::min(std::max(m_Aniso, g_UserMinAniso), g_UserMaxAniso);
}

void GLTextureSettings::ApplyTextureFormatFilterFallback(int32_t textureFormat)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    if ((FormatIsHalf(textureFormat) && !caps.hasHalfFloatFiltering) ||
        (FormatIsFloat(textureFormat) && !caps.hasFloatFiltering))
        m_FilterMode = 0;
}

void GLTextureSettings::ApplyRenderFormatFilterFallback(int32_t renderTextureFormat)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    const int32_t format = renderTextureFormat;
    const bool half = format == kRTFormatColorHalf4 || format == kRTFormatColorHalf2 || format == kRTFormatColorHalf1;
    const bool single = format == kRTFormatColorFloat4 || format == kRTFormatColorFloat2 || format == kRTFormatColorFloat1;
    if ((half && !caps.hasHalfFloatFiltering) || (single && !caps.hasFloatFiltering) ||
        (format == kRTFormatDepth && !caps.hasDepthFiltering))
        m_FilterMode = 0;
}

void GLTextureSettings::ComputeDeviceSettings(int32_t dimension, bool hasMipMaps, int32_t colorSpace,
    int32_t shadowSamplingMode, bool notPowerOfTwo, GfxTextureSamplerSettings& out) const
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    // Clamped in a local copy, so a stored value outside 0..3 does not reach the device.
    int32_t wrap[3] = {std::clamp(m_WrapU, 0, 3), std::clamp(m_WrapV, 0, 3), std::clamp(m_WrapW, 0, 3)};
    // Forcing clamp before the mirror-once test means such a texture never triggers the warning
    // below.
    if (notPowerOfTwo && dimension == kSamplerDimension2D && caps.npotSupport < 2)
        wrap[0] = wrap[1] = wrap[2] = 1;
    if (!caps.hasMirrorOnce && (wrap[0] == 3 || wrap[1] == 3 || wrap[2] == 3))
    {
        if (!g_MirrorOnceWarned)
        {
            g_MirrorOnceWarned = true;
            PrintConsole("WARNING: Using mirror once wrap mode which is not supported by the platform. Using mirror "
                         "wrap mode instead.\n");
        }
        // Runs on every call, unlike the warning, which is printed once per process.
        for (int32_t& mode : wrap)
            mode = mode == 3 ? 2 : mode;
    }
    out.dimension = dimension;
    // Trilinear blends between mip levels, so without them it drops to bilinear.
    out.filterMode = !hasMipMaps && m_FilterMode == 2 ? 1 : m_FilterMode;
    out.wrapU = wrap[0];
    out.wrapV = wrap[1];
    out.wrapW = wrap[2];
    // Judged by the stored filter mode; the trilinear drop above cannot change the result, as only
    // mode 0 switches anisotropy off.
    out.anisoLevel = GetEffectiveAniso();
    out.mipBias = m_MipBias;
    out.hasMipmaps = hasMipMaps ? 1 : 0;
    // The colour space travels in the field named reserved.
    out.reserved = colorSpace;
    out.shadowSamplingMode = shadowSamplingMode;
}

void GLTextureSettings::Apply(TextureID texture, int32_t dimension, bool hasMipMaps, int32_t colorSpace,
    int32_t shadowSamplingMode, bool notPowerOfTwo) const
{
    GfxTextureSamplerSettings settings;
    ComputeDeviceSettings(dimension, hasMipMaps, colorSpace, shadowSamplingMode, notPowerOfTwo, settings);
    if (GfxDevice* device = GetGfxDeviceOrMainDevice())
        device->SetTextureParams(texture, dimension, settings);
}
