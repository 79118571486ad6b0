#pragma once
// The scene's lightmap settings (class 157, "LightmapSettings"), a level manager in slot 26 of
// the manager table (GetLightmapSettings): the baked lightmap sets, the scene's light probes, the
// GI switches, the real-time GI scene mapping and the shadow-mask switch. Every scene file
// carries one; the active scene's is the current one, and additive loads merge their lightmaps
// and GI data into it (LightmapSceneLoading.cpp).
//
// Render loops read the lightmap textures through the shared record (SharedLightmapData), which
// they hold for a frame: every change here goes to a record the settings alone hold, copied first
// when a reader holds it.
//
// Stored form (version 11, LightmapSettingsTransfer.cpp): "m_EnlightenSceneMapping",
// "m_LightProbes", "m_Lightmaps" (of "LightmapData" version 2), "m_LightmapsMode", "m_GISettings"
// (version 2) and "m_UseShadowmask".
//
// Main thread only; the preload thread reads only the real-time lightmaps switch, through the
// copy scene loading takes when a load is queued.
#include <cstdint>

#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Rendering/Lighting/LightmapScriptServices.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Rendering/Lighting/Lightmaps/SceneIndexRange.h"
#include "Runtime/Rendering/Lighting/Lightmaps/SharedLightmapData.h"

class ApplyLoadedStateQueue;
class LightProbes;
class SceneRecord;

/// One baked lightmap set (stored as "LightmapData"): the colour, directional and shadow-mask
/// textures by instance ID, 0 for none.
using LightmapData = LightmapEntryIDs;

/// The GI switches and scales (stored as "GISettings", version 2).
struct GISettings
{
    float bounceScale = 1.0f;
    /// Scale of the indirect light the real-time GI outputs (0..5 through the script setter).
    float indirectOutputScale = 1.0f;
    float albedoBoost = 1.0f;
    /// How much a GI system's lighting must change before it is updated again.
    float temporalCoherenceThreshold = 1.0f;
    /// 0: the environment lighting is dynamic; any other value: it is not.
    uint32_t environmentLightingMode = 0;
    bool enableBakedLightmaps = true;
    bool enableRealtimeLightmaps = true;

    /// Real-time lightmaps on, and a dynamic environment or no baked lightmaps.
    bool UsesRealtimeEnvironmentLighting() const
    {
        return enableRealtimeLightmaps && (environmentLightingMode == 0 || !enableBakedLightmaps);
    }
};

/// Lightmaps mode 0.
inline constexpr int32_t kLightmapsModeNonDirectional = 0;
/// Lightmaps mode 1, the default.
inline constexpr int32_t kLightmapsModeDirectional = kDefaultLightmapsMode;

class LightmapSettings : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager)

public:
    /// The stored version.
    static constexpr int32_t kStoredVersion = 11;

    LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Drops the settings' reference to the shared record; readers holding one keep it.
    ~LightmapSettings() override;

    /// "m_EnlightenSceneMapping", "m_LightProbes", "m_Lightmaps", "m_LightmapsMode",
    /// "m_GISettings", "m_UseShadowmask".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The shadow-mask switch on and the GI settings back to their defaults; the lightmaps, the
    /// probes, the mapping and the mode stay.
    void Reset() override;
    /// Rebuilds the baked texture table.
    void ApplyLoadedState(int32_t mode) override;

    GISettings& GetGISettings() { return m_GISettings; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }

    /// The scene's light probes (kept by instance ID; null clears it).
    void SetLightProbes(LightProbes* probes);
    void SetLightProbesInstanceID(int32_t instanceID) { m_LightProbesInstanceID = instanceID; }
    int32_t GetLightProbesInstanceID() const { return m_LightProbesInstanceID; }
    /// The referenced light probes, loaded when needed; null when none or gone.
    LightProbes* GetLightProbes() const;
    /// True when the referenced light probes exist and hold probes with coefficients.
    bool HasLightProbesWithData() const;
    /// True when the referenced light probes exist and hold at least one tetrahedron.
    bool HasLightProbesTetrahedra() const;

    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    /// Copies `count` entries into the list, forgets the scenes' ranges and rebuilds the table.
    void SetLightmaps(const LightmapData* entries, int32_t count);
    const dynamic_array<SceneIndexRange>& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }
    int32_t GetLightmapsMode() const;
    /// Stores the mode (0 or 1) in a record of the settings' own; nothing is rebuilt.
    void SetLightmapsMode(int32_t mode);
    bool GetUseShadowmask() const { return m_UseShadowmask; }
    void SetUseShadowmask(bool use) { m_UseShadowmask = use; }

    /// The shared record with one more reference, which the caller gives back with Release.
    SharedLightmapData* GetSharedLightmapData();
    /// Gives the settings a record of their own when a reader holds theirs (one from defaults
    /// when there is none); every change starts with it.
    SharedLightmapData& EnsureUniqueSharedData();
    /// Resolves the lightmaps' textures into the baked table (black for a missing one) and answers
    /// whether a shadow mask exists.
    bool RebuildLightmapTextureTable();
    /// Replaces the real-time table by a copy of `count` entries (the GI runtime's outputs).
    void SetRealtimeLightmapTextures(const LightmapTextureIDs* entries, int32_t count);

    /// The decode vector of the baked lightmaps: the first lightmap's encoding decides for all.
    Vector4f GetBakedLightmapDecodeValues() const;
    /// (scale, exponent, 0, 0) of the real-time GI outputs.
    Vector4f GetRealtimeLightmapDecodeValues() const;

    // Scenes coming and going (LightmapSceneLoading.cpp).

    /// After a scene's objects are loaded (and, for a replacing load, its managers became
    /// current): tags or merges its lighting, then tells the GI runtime.
    static void OnSceneLoaded(int32_t sceneHandle, ApplyLoadedStateQueue& loadedObjects, int32_t loadMode);
    /// Merges the loaded scene's lightmaps, mapping and probes into these (current) settings.
    void MergeLoadedScene(int32_t sceneHandle, ApplyLoadedStateQueue& loadedObjects);
    /// Appends a scene's lightmaps; false (nothing appended) past kMaxLightmapCount.
    bool AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps);
    /// Removes a scene's lightmaps; answers the shift of the static indices.
    LightmapIndexShift RemoveSceneLightmaps(int32_t sceneHandle);
    /// The new active scene's settings take over the previous one's lightmap state.
    static void OnActiveSceneChanged(SceneRecord* previous, SceneRecord* next);
    /// A scene is unloaded: its lightmaps and GI systems leave the current settings.
    static void OnSceneUnloading(int32_t sceneHandle);
    static void RegisterSceneCallbacks();
    static void UnregisterSceneCallbacks();

private:
    template<class TransferFunction>
    void ConvertStoredVersion(TransferFunction& transfer);

    SharedLightmapData* m_SharedData = nullptr;
    int32_t m_LightProbesInstanceID = 0;
    dynamic_array<LightmapData> m_Lightmaps;
    dynamic_array<SceneIndexRange> m_LightmapSceneRanges;
    GISettings m_GISettings;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    bool m_UseShadowmask = true;
};

/// The active scene's lightmap settings (manager slot 26), or null.
LightmapSettings* GetLightmapSettings();
/// The texture's device ID, the built-in black texture's for null.
TextureID GetTextureIDOrBlack(const class Texture* texture);
