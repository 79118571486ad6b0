/*
 * Passes the script bindings' lightmap calls straight on to the settings object given with each
 * call, and keeps no state of its own, so one constant-initialised instance serves every caller.
 */
#include "Runtime/Rendering/Lighting/Lightmaps/LightmapSettingsScriptServices.h"

#include "Runtime/Rendering/Lighting/LightmapSettings.h"

std::span<const LightmapEntryIDs> LightmapSettingsScriptServices::GetLightmaps(const LightmapSettings& settings)
{
    const dynamic_array<LightmapData>& lightmaps = settings.GetLightmaps();
    // The span views the settings' own list, so it must not be kept past a change of that list.
    return std::span<const LightmapEntryIDs>(lightmaps.data(), lightmaps.size());
}

void LightmapSettingsScriptServices::SetLightmaps(LightmapSettings& settings, const LightmapEntryIDs* entries, int32_t count)
{
    settings.SetLightmaps(entries, count);
}

int32_t LightmapSettingsScriptServices::GetLightmapsMode(const LightmapSettings& settings)
{
    return settings.GetLightmapsMode();
}

void LightmapSettingsScriptServices::SetLightmapsMode(LightmapSettings& settings, int32_t mode)
{
    settings.SetLightmapsMode(mode);
}

LightmapSettingsScriptServices& GetLightmapSettingsScriptServices()
{
    static constinit LightmapSettingsScriptServices s_Services;
    return s_Services;
}
