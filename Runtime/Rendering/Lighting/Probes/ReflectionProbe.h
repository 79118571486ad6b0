#pragma once
// The reflection probe (class 215, a Behaviour): a box whose contents are captured as a cubemap
// (or, for a probe type other than 0, a flat texture) and used as the reflection of the renderers
// inside it. It holds the box, the capture settings and the texture references, and sits in the
// reflection-probe manager's list while it is enabled on an active GameObject.
//
// Stored form (version 2, ReflectionProbeTransfer.cpp): the Behaviour's fields, then the settings
// in their stored order, the four flags and the 16-bit importance padded to 4, and the custom and
// baked textures. Main thread only.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Rendering/Lighting/ReflectionProbeScriptOperations.h"

/// m_Mode.
enum ReflectionProbeMode : int32_t
{
    kReflectionProbeBaked = 0,
    kReflectionProbeRealtime = 1,
    kReflectionProbeCustom = 2,
};

/// m_RefreshMode.
enum ReflectionProbeRefreshMode : int32_t
{
    kReflectionProbeRefreshOnLoad = 0,
    kReflectionProbeRefreshEveryFrame = 1,
    kReflectionProbeRefreshScriptOnly = 2,
};

class ReflectionProbe : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(ReflectionProbe, Behaviour)

public:
    static constexpr int32_t kStoredVersion = 2;

    /// Enabled, the settings of Reset, not listed.
    ReflectionProbe(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Leaves the manager's list when still in it.
    ~ReflectionProbe() override;

    /// The Behaviour fields, then the settings in stored order (see the header's opening).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The settings' defaults: a 128-texel baked cube probe of a 10-unit box.
    void Reset() override;
    /// Clamps the resolution, the clip planes, the shadow distance, the importance, the update
    /// frequency, the intensity and the blend distance into their ranges.
    void CheckConsistency() override;
    /// Marks the entry for a rewrite; outside play mode the real-time texture goes and the entry
    /// takes the mode's texture again. A real-time HDR probe on a device that cannot render its
    /// default HDR format loses HDR with a warning.
    void ApplyLoadedState(int32_t mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    ReflectionProbeSettings& GetSettings() { return m_Settings; }
    const ReflectionProbeSettings& GetSettings() const { return m_Settings; }

    /// The texture the mode chooses, by instance ID (0: none); an unknown mode is reported.
    int32_t GetTexture() const;
    /// The box in world space: the Transform's position plus the offset, half the size (made
    /// positive) as extent.
    AABB GetWorldBounds() const;
    Vector3f GetBoxCenter() const;
    Vector3f GetBoxExtents() const;
    /// The decode vector of GetTexture's texture with the intensity multiplier; kind 0 without one.
    Vector4f GetTextureHDRDecodeValues() const;
    /// Real-time and refreshed every frame.
    bool IsRealtimeEveryFrame() const;

    void SetResolution(int32_t resolution) { m_Settings.m_Resolution = resolution; }
    void SetTimeSlicingMode(int32_t mode) { m_Settings.m_TimeSlicingMode = mode; }
    /// A negative importance is logged against the probe and stored as 0.
    void SetImportance(int16_t importance);
    /// An unchanged value is ignored; a change marks the probe's entry for a rewrite (a texture
    /// change rewrites a listed probe's entry at once).
    void SetMode(int32_t mode);
    void SetRefreshMode(int32_t mode);
    void SetBakedTexture(int32_t textureID);
    void SetCustomBakedTexture(int32_t textureID);

    bool IsDirty() const { return m_Dirty; }
    void ClearDirty() { m_Dirty = false; }
    /// The probe's position in the manager's list, -1 while not listed.
    int64_t GetEntryIndex() const { return m_EntryIndex; }
    void SetEntryIndex(int64_t index) { m_EntryIndex = index; }

private:
    /// A listed probe's entry again from its settings.
    void RewriteEntry();

    ReflectionProbeSettings m_Settings;
    int32_t m_RealtimeTexture = 0;
    int32_t m_TargetTexture = 0;
    int64_t m_EntryIndex = -1;
    bool m_Dirty = true;
    bool m_RealtimeTextureValid = false;
};

/// The operations of the reflection probe bindings over the real component; installed with the
/// rendering services at start-up.
ReflectionProbeScriptOperations& GetReflectionProbeComponentOperations();
