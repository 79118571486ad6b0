/*
 * Each getter looks up the active tier's record afresh and reads one field from it, with a fixed
 * fallback when the lookup gives null.
 */
#include "Runtime/Rendering/Core/ActiveGraphicsTier.h"

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"

namespace
{
constexpr int32_t kForwardRenderingPath = 1;
constexpr int32_t kHalfFloatHDRMode = 1;
} // namespace

const TierGraphicsSettings* GetActiveTierSettings()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    // GetTierSettings answers the first tier for an index outside the three.
    return &settings->GetTierSettings(GetGpuCapabilities().activeTier);
}

int32_t GetActiveTierRenderingPath()
{
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    return tier != nullptr ? tier->renderingPath : kForwardRenderingPath;
}

bool CurrentGraphicsTierAllowsHDR()
{
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    // The null test short-circuits, so a missing record yields true and is never dereferenced.
    return tier == nullptr || tier->useHDR;
}

int32_t GetActiveTierHDRMode()
{
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    // The mode is returned even when useHDR is false, so it does not tell whether HDR is allowed.
    return tier != nullptr ? tier->hdrMode : kHalfFloatHDRMode;
}
