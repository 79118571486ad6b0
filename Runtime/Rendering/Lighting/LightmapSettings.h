#pragma once
// The scene's lightmap settings (class 157, "LightmapSettings"), a level manager in slot 26 of
// the manager table (GetLightmapSettings). Every scene file carries one.
//
// No lightmap or light-probe data exist yet: the class stores no fields (a file's fields are
// skipped by the type-checked read) and the lightmaps subsystem fills it in place. The GI settings
// that scripts reach are kept at run time only.
//
// Main thread only.
#include "Runtime/Objects/BaseLevels/GameManager.h"

class LightProbes;

/// The global-illumination scales scripts may change.
struct GISettings
{
    /// Scale of the indirect light the real-time GI outputs (0..5 through the script setter).
    float indirectOutputScale = 1.0f;
    /// How much a GI system's lighting must change before it is updated again.
    float temporalCoherenceThreshold = 1.0f;
};

class LightmapSettings : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager)

public:
    LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LightmapSettings() override;

    /// The GI settings back to their defaults.
    void Reset() override;

    GISettings& GetGISettings() { return m_GISettings; }
    const GISettings& GetGISettings() const { return m_GISettings; }

    /// The scene's light probes (kept by instance ID at run time; null clears it).
    void SetLightProbes(LightProbes* probes);
    /// The referenced light probes, loaded when needed; null when none or gone.
    LightProbes* GetLightProbes() const;
    /// True when the referenced light probes exist and hold probes with coefficients.
    bool HasLightProbesWithData() const;

private:
    GISettings m_GISettings;
    int32_t m_LightProbesInstanceID = 0;
};

/// The active scene's lightmap settings (manager slot 26), or null.
LightmapSettings* GetLightmapSettings();
