#pragma once
// The project's named quality levels and the index of the one in force. Consumers read single
// fields of the current level when they need them (GetCurrent) and keep no copy; applying a level
// pushes the anisotropic filtering mode, the texture mip limit, the LOD bias and the maximum LOD
// level into their subsystems (QualitySettingsServices.h), and a level change that alters
// anti-aliasing or vertical sync with expensive changes allowed sets the display up again.
//
// The chosen index survives runs in the player preferences under kQualityPreferenceKey: every
// change of level writes it at once, and ApplyLoadedState starts from it when it exists.
//
// A global manager: class 47, GlobalManagerTable slot 11 (GetQualitySettings), loaded from
// "globalgamemanagers". Its file installs the player loop's VSyncCountHook, which reads the
// current level's vertical-sync count (0 while no quality settings are loaded).
//
// Main thread only; no locks.
#include <cstdint>
#include <vector>

#include "Runtime/Memory/Containers/StringFwd.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Player/Settings/QualitySetting.h"

/// The preference key that remembers the chosen level's index.
inline constexpr const char* kQualityPreferenceKey = "QueltGraphicsQuality";

class QualitySettings : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager)

public:
    using Levels = std::vector<QualitySetting, stl_allocator<QualitySetting, kMemManager>>;
    using LevelNames = std::vector<core::string, stl_allocator<core::string, kMemManager>>;

    /// The preset levels in their order: "Very Low" 0 ... "Ultra" 5.
    static constexpr int32_t kPresetCount = 6;

    /// No levels and a stripped maximum LOD level of 0 until Reset or a load.
    QualitySettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~QualitySettings() override;

    /// The six presets "Very Low", "Low", "Medium", "High", "Very High", "Ultra", in that order.
    static Levels BuildDefaultLevels();

    /// The six presets, with "Ultra" (5) current.
    void Reset() override;
    /// An empty list becomes the "High" preset alone; every level's fields are brought into their
    /// ranges and the current index into the list. Silent.
    void CheckConsistency() override;
    /// Makes the settings consistent, takes the current index from the preference key (the loaded
    /// index when it is absent), clamped to the list, and applies it (ApplySettings(-1, false)).
    /// The mode is ignored.
    void ApplyLoadedState(int32_t mode) override;

    /// "m_CurrentQuality", "m_QualitySettings" (class version 5), "m_StrippedMaximumLODLevel".
    /// Reading older data upgrades it: six named levels (version 3 and older), the standalone
    /// default index and the preset names (version 4 and older).
    QUELT_DECLARE_OBJECT_TRANSFERS

    // Levels.

    /// The level in force. The list is never empty once the manager has been reset or loaded.
    const QualitySetting& GetCurrent() const;
    /// The index of the level in force.
    int32_t GetCurrentIndex() const { return m_CurrentQuality; }
    /// The number of levels.
    int32_t GetLevelCount() const { return static_cast<int32_t>(m_QualitySettings.size()); }
    /// Every level, in display order.
    const Levels& GetLevels() const { return m_QualitySettings; }
    /// A copy of every level's name, in level order.
    LevelNames GetLevelNames() const;
    /// The current level's shadow distance.
    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    /// The floor of the maximum LOD level while the world is playing.
    int32_t GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }

    /// Makes the level current (a negative index selects 0, one past the end the last level),
    /// writes its index under the preference key and applies it, comparing with the old level.
    void ApplyQualityLevel(int32_t index, bool applyExpensiveChanges);
    /// ApplyQualityLevel for the first level whose name is exactly `name`; false, and nothing
    /// changes, when no level has it.
    bool SetCurrentLevelByName(const core::string& name, bool applyExpensiveChanges);
    /// Pushes the current level's values into their subsystems; with applyExpensiveChanges, a
    /// level at previousIndex that differs in anti-aliasing or vertical sync also sets the display
    /// up again. -1 and false is the plain re-apply.
    void ApplySettings(int32_t previousIndex, bool applyExpensiveChanges);
    /// Sets the display up again and has the XR device rebuild its eye textures.
    void RequestDisplayRefresh();

    // Setters of the current level's fields. Each clamps as its field's range says; those with
    // side effects compare with the stored value first and do nothing when it is unchanged.

    /// Any count, stored as given.
    void SetPixelLightCount(int32_t count);
    /// 0..2.
    void SetShadows(int32_t shadows);
    /// 0..3.
    void SetShadowResolution(int32_t resolution);
    /// 0..1.
    void SetShadowProjection(int32_t projection);
    /// 0 or less gives 1, 3 gives 2, above 4 gives 4.
    void SetShadowCascades(int32_t cascades);
    /// 0 and up.
    void SetShadowDistance(float distance);
    /// 0 and up.
    void SetShadowNearPlaneOffset(float offset);
    /// 0..1.
    void SetShadowCascade2Split(float split);
    /// Each of the three splits 0..1.
    void SetShadowCascade4Split(float x, float y, float z);
    /// 0..1.
    void SetShadowmaskMode(int32_t mode);
    /// Stored as given.
    void SetSoftParticles(bool enabled);
    /// Stored as given.
    void SetSoftVegetation(bool enabled);
    /// Stored as given.
    void SetRealtimeReflectionProbes(bool enabled);
    /// Stored as given.
    void SetBillboardsFaceCameraPosition(bool enabled);
    /// Stored, made consistent, then the display is set up again.
    void SetVSyncCount(int32_t count);
    /// Stored and made consistent; the display is left alone.
    void SetAntiAliasing(int32_t samples);
    // The next six are stored, made consistent and applied (ApplySettings(-1, false)).

    /// The anisotropic filtering mode.
    void SetAnisotropicTextures(int32_t mode);
    /// A bias that is not a number counts as a change.
    void SetLodBias(float bias);
    /// The level's own maximum LOD level.
    void SetMaximumLODLevel(int32_t level);
    /// Not clamped.
    void SetParticleRaycastBudget(int32_t budget);
    /// Bone weights per vertex.
    void SetBlendWeights(int32_t weights);
    /// The master texture limit.
    void SetTextureQuality(int32_t limit);
    /// 1..33.
    void SetAsyncUploadTimeSlice(int32_t milliseconds);
    /// 2..512.
    void SetAsyncUploadBufferSize(int32_t megabytes);
    /// 0.1..10.
    void SetResolutionScalingFixedDPIFactor(float factor);

private:
    // The current level for writing (the list is not empty).
    QualitySetting& Current();
    // Writes one field of the current level when it changes, then re-checks and applies the level.
    template<class Value>
    void SetCurrentAndApply(Value QualitySetting::*field, Value value);
    // Reads the levels of data of class version 3 and older: six named fields over the presets.
    template<class TransferFunction>
    void TransferNamedLevels(TransferFunction& transfer);

    int32_t m_CurrentQuality = 0;
    Levels m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
};

/// The QualitySettings of GlobalManagerTable slot 11, or null while none is loaded. Main thread.
QualitySettings* GetQualitySettings();
/// The same manager for reading, through the table itself. Main thread.
const QualitySettings* GetQualitySettingsForReading();
/// The current level's vertical-sync count; 0 while no quality settings are loaded. The player
/// loop's VSyncCountHook. Main thread.
int32_t GetCurrentQualityVSyncCount();
