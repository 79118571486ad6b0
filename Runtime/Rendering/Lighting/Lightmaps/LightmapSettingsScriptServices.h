#pragma once
// The lightmap services of the script bindings over the real lightmap settings: the list and the
// mode as the settings keep them. Installed with the rendering services at start-up. Main thread.
#include "Runtime/Rendering/Lighting/LightmapScriptServices.h"

class LightmapSettingsScriptServices final : public LightmapScriptServices
{
public:
    std::span<const LightmapEntryIDs> GetLightmaps(const LightmapSettings& settings) override;
    void SetLightmaps(LightmapSettings& settings, const LightmapEntryIDs* entries, int32_t count) override;
    int32_t GetLightmapsMode(const LightmapSettings& settings) override;
    void SetLightmapsMode(LightmapSettings& settings, int32_t mode) override;
};

/// The one instance the start-up installs.
LightmapSettingsScriptServices& GetLightmapSettingsScriptServices();
