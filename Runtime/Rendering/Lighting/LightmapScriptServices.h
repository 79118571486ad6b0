#pragma once
// What the script bindings of the lightmap settings ask of the lightmaps subsystem: the lightmap
// list and the lightmaps mode, both kept in the settings' shared lightmap record, which that
// subsystem owns. It installs these services when it starts; until then none are installed, the
// lightmap list reads empty, the mode reads kDefaultLightmapsMode and writes change nothing. The
// bindings' own refusals (a null element, a mode out of range) come before any of these calls.
// Main thread only.
#include <cstdint>
#include <span>

class LightmapSettings;

/// One lightmap entry as instance IDs (0: no texture), in the order scripts give them.
struct LightmapEntryIDs
{
    int32_t lightmap = 0;
    int32_t directionalLightmap = 0;
    int32_t shadowMask = 0;
};

/// The mode of a shared lightmap record made from defaults.
inline constexpr int32_t kDefaultLightmapsMode = 1;

class LightmapScriptServices
{
public:
    virtual ~LightmapScriptServices();

    /// The settings' lightmap entries, valid until the next change of the settings.
    virtual std::span<const LightmapEntryIDs> GetLightmaps(const LightmapSettings& settings) = 0;
    /// Replaces the settings' lightmap list with `count` entries (0: none).
    virtual void SetLightmaps(LightmapSettings& settings, const LightmapEntryIDs* entries, int32_t count) = 0;
    /// The mode field of the settings' shared record (kDefaultLightmapsMode while there is none).
    virtual int32_t GetLightmapsMode(const LightmapSettings& settings) = 0;
    /// Makes the shared record private when it is shared, makes one from defaults when there is
    /// none, and stores `mode` (0 or 1) in it.
    virtual void SetLightmapsMode(LightmapSettings& settings, int32_t mode) = 0;
};

/// The installed services, or null.
LightmapScriptServices* GetLightmapScriptServices();
/// Installs `services` (null removes them); the caller keeps ownership.
void SetLightmapScriptServices(LightmapScriptServices* services);
