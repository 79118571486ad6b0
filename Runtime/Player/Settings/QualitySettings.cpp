#include "Runtime/Player/Settings/QualitySettings.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Loop/FrameHooks.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"
#include "Runtime/Player/Settings/QualitySettingsServices.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/TransferReadCorruption.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(QualitySettings, 47)

namespace
{
constexpr int32_t kQualitySettingsVersion = 5;
// Data of this version or older chose its level by the standalone default and may carry the
// old level names.
constexpr int32_t kQualityStandaloneDefaultVersion = 4;
// Data of this version or older stored six named levels in place of the list.
constexpr int32_t kQualityNamedLevelsVersion = 3;
// Data of this version or older predates the shadow projection switch: its levels used mode 0.
constexpr int32_t kQualityProjectionModeZeroVersion = 2;
// What such data chose when it named no standalone default: "Good", now "High".
constexpr int32_t kQualityDefaultStandaloneLevel = 3;
// The preset an empty list is mended to.
constexpr int32_t kQualityHighPreset = 3;

// One column of the preset table. Every field not listed keeps the default-constructed value.
struct QualityPresetRow
{
    const char* name;
    int32_t pixelLightCount;
    int32_t shadows;
    int32_t shadowResolution;
    int32_t shadowCascades;
    float shadowDistance;
    int32_t shadowmaskMode;
    int32_t blendWeights;
    int32_t textureQuality;
    int32_t anisotropicTextures;
    int32_t antiAliasing;
    int32_t vSyncCount;
    bool softParticles;
    bool softVegetation;
    bool realtimeReflectionProbes;
    bool billboardsFaceCameraPosition;
    float lodBias;
    int32_t particleRaycastBudget;
};

// name, pixel lights, shadows, resolution, cascades, distance, shadowmask, blend weights,
// texture limit, anisotropic, anti-aliasing, vsync, soft particles, soft vegetation, reflection
// probes, billboards face camera, LOD bias, raycast budget.
constexpr QualityPresetRow kQualityPresets[QualitySettings::kPresetCount] = {
    {"Very Low", 0, 0, 0, 1, 15.0f, 0, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
    {"Low", 0, 0, 0, 1, 20.0f, 0, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
    {"Medium", 1, 1, 0, 1, 20.0f, 0, 2, 0, 1, 0, 1, false, false, false, false, 0.7f, 64},
    {"High", 2, 2, 1, 2, 40.0f, 1, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
    {"Very High", 3, 2, 2, 2, 70.0f, 1, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
    {"Ultra", 4, 2, 2, 4, 150.0f, 1, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
};

// One level as the preset table's row gives it.
QualitySetting QualityPresetLevel(const QualityPresetRow& row)
{
    QualitySetting level;
    level.name = row.name;
    level.pixelLightCount = row.pixelLightCount;
    level.shadows = row.shadows;
    level.shadowResolution = row.shadowResolution;
    level.shadowCascades = row.shadowCascades;
    level.shadowDistance = row.shadowDistance;
    level.shadowmaskMode = row.shadowmaskMode;
    level.blendWeights = row.blendWeights;
    level.textureQuality = row.textureQuality;
    level.anisotropicTextures = row.anisotropicTextures;
    level.antiAliasing = row.antiAliasing;
    level.vSyncCount = row.vSyncCount;
    level.softParticles = row.softParticles;
    level.softVegetation = row.softVegetation;
    level.realtimeReflectionProbes = row.realtimeReflectionProbes;
    level.billboardsFaceCameraPosition = row.billboardsFaceCameraPosition;
    level.lodBias = row.lodBias;
    level.particleRaycastBudget = row.particleRaycastBudget;
    return level;
}

// The field names of the six levels in data of class version 3 and older, in level order.
constexpr const char* kQualityNamedLevelFields[QualitySettings::kPresetCount] = {
    "Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};

// Between construction and the first reset or load the list is empty; readers then see the
// default level rather than nothing.
const QualitySetting& QualityEmptyListLevel()
{
    static const QualitySetting s_Level;
    return s_Level;
}

struct QualityVSyncHookInstaller
{
    QualityVSyncHookInstaller() { SetVSyncCountHook(&GetCurrentQualityVSyncCount); }
};

const QualityVSyncHookInstaller s_QualityVSyncHookInstaller;
}

QualitySettings::QualitySettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

QualitySettings::~QualitySettings() = default;

QualitySettings::Levels QualitySettings::BuildDefaultLevels()
{
    Levels levels;
    levels.reserve(kPresetCount);
    for (const QualityPresetRow& row : kQualityPresets)
        levels.push_back(QualityPresetLevel(row));
    return levels;
}

void QualitySettings::Reset()
{
    Super::Reset();
    m_QualitySettings = BuildDefaultLevels();
    m_CurrentQuality = kPresetCount - 1;
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(QualityPresetLevel(kQualityPresets[kQualityHighPreset]));
    for (QualitySetting& level : m_QualitySettings)
        level.ClampToStoredRanges();
    m_CurrentQuality = std::clamp(m_CurrentQuality, 0, GetLevelCount() - 1);
}

void QualitySettings::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // The stored-object manager's loads read an object and apply its loaded state with no
    // consistency pass between, and applying needs a level in range; where a caller did run the
    // pass (a copy of serialized data), running it again changes nothing.
    CheckConsistency();
    const core::string key(kQualityPreferenceKey);
    const int32_t stored = PlayerPrefs::GetInt(key, m_CurrentQuality);
    m_CurrentQuality = std::clamp(stored, 0, GetLevelCount() - 1);
    ApplySettings(-1, false);
}

template<class TransferFunction>
void QualitySettings::TransferNamedLevels(TransferFunction& transfer)
{
    // Each stored level is read over the preset in its place, so whatever it lacks keeps the
    // preset's value.
    Levels levels = BuildDefaultLevels();
    for (int32_t i = 0; i < kPresetCount; ++i)
        transfer.Transfer(levels[static_cast<size_t>(i)], kQualityNamedLevelFields[i]);
    if (transfer.IsVersionAtMost(kQualityProjectionModeZeroVersion))
    {
        for (QualitySetting& level : levels)
            level.shadowProjection = 0;
    }
    m_QualitySettings.swap(levels);
}

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    // A level holds no object references: the remap kind has nothing to visit.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    Super::Transfer(transfer);
    transfer.SetVersion(kQualitySettingsVersion);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
    {
        if (transfer.IsVersionAtMost(kQualityNamedLevelsVersion))
            TransferNamedLevels(transfer);
        else
            transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    }
    else
    {
        transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    }
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
    {
        if (transfer.IsVersionAtMost(kQualityStandaloneDefaultVersion))
        {
            // The mobile and editor defaults of such data mean nothing to a desktop player.
            int32_t standalone = kQualityDefaultStandaloneLevel;
            transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
            m_CurrentQuality = standalone;
            // Six levels are the old presets under their old names; any other list was the
            // project's own and keeps its names.
            if (GetLevelCount() == kPresetCount)
            {
                for (int32_t i = 0; i < kPresetCount; ++i)
                    m_QualitySettings[static_cast<size_t>(i)].name = kQualityPresets[i].name;
            }
        }
    }
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
    if constexpr (TransferFunction::kIsReading)
    {
        // Settings that broke off part-way cannot be trusted for the levels they did give: the
        // manager keeps the presets (the reader has reported the corruption).
        if (TransferReadWasCorrupt(transfer))
            Reset();
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(QualitySettings)

const QualitySetting& QualitySettings::GetCurrent() const
{
    if (m_QualitySettings.empty())
        return QualityEmptyListLevel();
    return m_QualitySettings[static_cast<size_t>(std::clamp(m_CurrentQuality, 0, GetLevelCount() - 1))];
}

QualitySetting& QualitySettings::Current()
{
    return m_QualitySettings[static_cast<size_t>(std::clamp(m_CurrentQuality, 0, GetLevelCount() - 1))];
}

QualitySettings::LevelNames QualitySettings::GetLevelNames() const
{
    LevelNames names;
    names.reserve(m_QualitySettings.size());
    for (const QualitySetting& level : m_QualitySettings)
        names.push_back(level.name);
    return names;
}

void QualitySettings::ApplyQualityLevel(int32_t index, bool applyExpensiveChanges)
{
    if (m_QualitySettings.empty())
        return;
    const int32_t previous = m_CurrentQuality;
    m_CurrentQuality = std::clamp(index, 0, GetLevelCount() - 1);
    PlayerPrefs::SetInt(core::string(kQualityPreferenceKey), m_CurrentQuality);
    ApplySettings(previous, applyExpensiveChanges);
}

bool QualitySettings::SetCurrentLevelByName(const core::string& name, bool applyExpensiveChanges)
{
    for (size_t i = 0; i < m_QualitySettings.size(); ++i)
    {
        if (m_QualitySettings[i].name == name)
        {
            ApplyQualityLevel(static_cast<int32_t>(i), applyExpensiveChanges);
            return true;
        }
    }
    return false;
}

void QualitySettings::ApplySettings(int32_t previousIndex, bool applyExpensiveChanges)
{
    if (m_QualitySettings.empty())
        return;
    const QualitySetting& current = GetCurrent();
    QualitySettingsServices& services = GetQualitySettingsServices();
    services.SetAnisotropicFilteringMode(current.anisotropicTextures);
    services.SetMasterTextureLimit(current.textureQuality, true);
    services.SetLODBias(current.lodBias);
    // Levels stripped from the build cannot be shown while playing, whatever a level asks for.
    int32_t maximumLODLevel = current.maximumLODLevel;
    if (IsWorldPlaying() && m_StrippedMaximumLODLevel > maximumLODLevel)
        maximumLODLevel = m_StrippedMaximumLODLevel;
    services.SetMaximumLODLevel(maximumLODLevel);

    // -1 (or any index that names no level) has nothing to compare against.
    if (!applyExpensiveChanges || previousIndex < 0 || previousIndex >= GetLevelCount())
        return;
    const QualitySetting& previous = m_QualitySettings[static_cast<size_t>(previousIndex)];
    if (previous.antiAliasing != current.antiAliasing || previous.vSyncCount != current.vSyncCount)
        RequestDisplayRefresh();
}

void QualitySettings::RequestDisplayRefresh()
{
    QualitySettingsServices& services = GetQualitySettingsServices();
    services.RequestCurrentResolution();
    services.RequestEyeTextureRebuild();
}

// The setters. A manager that was never reset or loaded has no level to write: they do nothing.

template<class Value>
void QualitySettings::SetCurrentAndApply(Value QualitySetting::*field, Value value)
{
    if (m_QualitySettings.empty() || Current().*field == value)
        return;
    Current().*field = value;
    CheckConsistency();
    ApplySettings(-1, false);
}

void QualitySettings::SetPixelLightCount(int32_t count)
{
    if (!m_QualitySettings.empty())
        Current().pixelLightCount = count;
}

void QualitySettings::SetShadows(int32_t shadows)
{
    if (!m_QualitySettings.empty())
        Current().shadows = std::clamp(shadows, 0, 2);
}

void QualitySettings::SetShadowResolution(int32_t resolution)
{
    if (!m_QualitySettings.empty())
        Current().shadowResolution = std::clamp(resolution, 0, 3);
}

void QualitySettings::SetShadowProjection(int32_t projection)
{
    if (!m_QualitySettings.empty())
        Current().shadowProjection = std::clamp(projection, 0, 1);
}

void QualitySettings::SetShadowCascades(int32_t cascades)
{
    if (!m_QualitySettings.empty())
        Current().shadowCascades = QualitySetting::ShadowCascadesInRange(cascades);
}

void QualitySettings::SetShadowDistance(float distance)
{
    if (!m_QualitySettings.empty())
        Current().shadowDistance = distance < 0.0f ? 0.0f : distance;
}

void QualitySettings::SetShadowNearPlaneOffset(float offset)
{
    if (!m_QualitySettings.empty())
        Current().shadowNearPlaneOffset = offset < 0.0f ? 0.0f : offset;
}

void QualitySettings::SetShadowCascade2Split(float split)
{
    if (!m_QualitySettings.empty())
        Current().shadowCascade2Split = std::clamp(split, 0.0f, 1.0f);
}

void QualitySettings::SetShadowCascade4Split(float x, float y, float z)
{
    if (m_QualitySettings.empty())
        return;
    Current().shadowCascade4Split =
        Vector3f(std::clamp(x, 0.0f, 1.0f), std::clamp(y, 0.0f, 1.0f), std::clamp(z, 0.0f, 1.0f));
}

void QualitySettings::SetShadowmaskMode(int32_t mode)
{
    if (!m_QualitySettings.empty())
        Current().shadowmaskMode = std::clamp(mode, 0, 1);
}

void QualitySettings::SetSoftParticles(bool enabled)
{
    if (!m_QualitySettings.empty())
        Current().softParticles = enabled;
}

void QualitySettings::SetSoftVegetation(bool enabled)
{
    if (!m_QualitySettings.empty())
        Current().softVegetation = enabled;
}

void QualitySettings::SetRealtimeReflectionProbes(bool enabled)
{
    if (!m_QualitySettings.empty())
        Current().realtimeReflectionProbes = enabled;
}

void QualitySettings::SetBillboardsFaceCameraPosition(bool enabled)
{
    if (!m_QualitySettings.empty())
        Current().billboardsFaceCameraPosition = enabled;
}

void QualitySettings::SetVSyncCount(int32_t count)
{
    if (m_QualitySettings.empty() || Current().vSyncCount == count)
        return;
    Current().vSyncCount = count;
    CheckConsistency();
    RequestDisplayRefresh();
}

void QualitySettings::SetAntiAliasing(int32_t samples)
{
    if (m_QualitySettings.empty() || Current().antiAliasing == samples)
        return;
    Current().antiAliasing = samples;
    // The new sample count reaches the display with its next set-up, not now.
    CheckConsistency();
}

void QualitySettings::SetAnisotropicTextures(int32_t mode)
{
    SetCurrentAndApply(&QualitySetting::anisotropicTextures, mode);
}

void QualitySettings::SetLodBias(float bias)
{
    // A bias that is not a number equals nothing, so it always counts as a change.
    SetCurrentAndApply(&QualitySetting::lodBias, bias);
}

void QualitySettings::SetMaximumLODLevel(int32_t level)
{
    SetCurrentAndApply(&QualitySetting::maximumLODLevel, level);
}

void QualitySettings::SetParticleRaycastBudget(int32_t budget)
{
    SetCurrentAndApply(&QualitySetting::particleRaycastBudget, budget);
}

void QualitySettings::SetBlendWeights(int32_t weights)
{
    SetCurrentAndApply(&QualitySetting::blendWeights, weights);
}

void QualitySettings::SetTextureQuality(int32_t limit)
{
    SetCurrentAndApply(&QualitySetting::textureQuality, limit);
}

void QualitySettings::SetAsyncUploadTimeSlice(int32_t milliseconds)
{
    if (!m_QualitySettings.empty())
        Current().asyncUploadTimeSlice = std::clamp(milliseconds, 1, 33);
}

void QualitySettings::SetAsyncUploadBufferSize(int32_t megabytes)
{
    if (!m_QualitySettings.empty())
        Current().asyncUploadBufferSize = std::clamp(megabytes, 2, 512);
}

void QualitySettings::SetResolutionScalingFixedDPIFactor(float factor)
{
    if (!m_QualitySettings.empty())
        Current().resolutionScalingFixedDPIFactor = std::clamp(factor, 0.1f, 10.0f);
}

QualitySettings* GetQualitySettings()
{
    return static_cast<QualitySettings*>(GetGlobalManagerByIndex(kGlobalManagerQualitySettings));
}

const QualitySettings* GetQualitySettingsForReading()
{
    return static_cast<const QualitySettings*>(GetGlobalManagerTable().instances[kGlobalManagerQualitySettings]);
}

int32_t GetCurrentQualityVSyncCount()
{
    const QualitySettings* settings = GetQualitySettingsForReading();
    return settings != nullptr ? settings->GetCurrent().vSyncCount : 0;
}
