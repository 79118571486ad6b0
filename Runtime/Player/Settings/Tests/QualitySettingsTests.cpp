#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Loop/FrameHooks.h"
#include "Runtime/Player/Settings/ScreenQualityOption.h"
#include "Runtime/Player/Settings/Tests/QualitySettingsTestSupport.h"

namespace
{
// One level as the preset table gives it; the fields every preset shares are checked apart.
struct QualityPresetExpectation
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

const QualityPresetExpectation kQualityPresetExpectations[] = {
    // name         px sh res cas dist  mask bw tex an aa vs  softP  softV  probes bill   lod   rays
    {"Very Low", 0, 0, 0, 1, 15.0f, 0, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
    {"Low", 0, 0, 0, 1, 20.0f, 0, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
    {"Medium", 1, 1, 0, 1, 20.0f, 0, 2, 0, 1, 0, 1, false, false, false, false, 0.7f, 64},
    {"High", 2, 2, 1, 2, 40.0f, 1, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
    {"Very High", 3, 2, 2, 2, 70.0f, 1, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
    {"Ultra", 4, 2, 2, 4, 150.0f, 1, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
};

void ExpectQualityPreset(const QualitySetting& level, const QualityPresetExpectation& row)
{
    EXPECT_STREQ(level.name.c_str(), row.name);
    EXPECT_EQ(level.pixelLightCount, row.pixelLightCount);
    EXPECT_EQ(level.shadows, row.shadows);
    EXPECT_EQ(level.shadowResolution, row.shadowResolution);
    EXPECT_EQ(level.shadowProjection, 1);
    EXPECT_EQ(level.shadowCascades, row.shadowCascades);
    EXPECT_EQ(level.shadowDistance, row.shadowDistance);
    EXPECT_EQ(level.shadowNearPlaneOffset, 3.0f);
    EXPECT_EQ(level.shadowCascade2Split, 0.33333334f);
    EXPECT_EQ(level.shadowCascade4Split.x, 0.06666667f);
    EXPECT_EQ(level.shadowCascade4Split.y, 0.2f);
    EXPECT_EQ(level.shadowCascade4Split.z, 0.46666667f);
    EXPECT_EQ(level.shadowmaskMode, row.shadowmaskMode);
    EXPECT_EQ(level.blendWeights, row.blendWeights);
    EXPECT_EQ(level.textureQuality, row.textureQuality);
    EXPECT_EQ(level.anisotropicTextures, row.anisotropicTextures);
    EXPECT_EQ(level.antiAliasing, row.antiAliasing);
    EXPECT_EQ(level.vSyncCount, row.vSyncCount);
    EXPECT_EQ(level.softParticles, row.softParticles);
    EXPECT_EQ(level.softVegetation, row.softVegetation);
    EXPECT_EQ(level.realtimeReflectionProbes, row.realtimeReflectionProbes);
    EXPECT_EQ(level.billboardsFaceCameraPosition, row.billboardsFaceCameraPosition);
    EXPECT_EQ(level.lodBias, row.lodBias);
    EXPECT_EQ(level.maximumLODLevel, 0);
    EXPECT_EQ(level.particleRaycastBudget, row.particleRaycastBudget);
    EXPECT_EQ(level.asyncUploadTimeSlice, 2);
    EXPECT_EQ(level.asyncUploadBufferSize, 4);
    EXPECT_EQ(level.resolutionScalingFixedDPIFactor, 1.0f);
}

}

TEST(QualitySetting, ADefaultLevelIsTheVeryLowPreset)
{
    SCOPED_TRACE("default-constructed level");
    ExpectQualityPreset(QualitySetting(), kQualityPresetExpectations[0]);
}

TEST_F(QualitySettingsTest, ThePresetsAreTheSixLevelsOfTheTableWithUltraCurrent)
{
    const QualitySettings::Levels presets = QualitySettings::BuildDefaultLevels();
    ASSERT_EQ(presets.size(), std::size(kQualityPresetExpectations));
    for (size_t i = 0; i < presets.size(); ++i)
    {
        SCOPED_TRACE(kQualityPresetExpectations[i].name);
        ExpectQualityPreset(presets[i], kQualityPresetExpectations[i]);
    }

    // Reset puts them in place of whatever the list held.
    settings->SetPixelLightCount(77);
    settings->Reset();
    ASSERT_EQ(settings->GetLevelCount(), 6);
    EXPECT_EQ(settings->GetCurrentIndex(), 5);
    EXPECT_EQ(settings->GetCurrent().pixelLightCount, 4);
    EXPECT_EQ(settings->GetStrippedMaximumLODLevel(), 0);
    const QualitySettings::LevelNames names = settings->GetLevelNames();
    ASSERT_EQ(names.size(), 6u);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_STREQ(names[i].c_str(), kQualityPresetExpectations[i].name);

    // A manager before its reset has no level; readers see the default level.
    auto* fresh = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetLevelCount(), 0);
    EXPECT_EQ(fresh->GetStrippedMaximumLODLevel(), 0);
    EXPECT_STREQ(fresh->GetCurrent().name.c_str(), "Very Low");
    fresh->SetShadowDistance(9.0f);
    fresh->ApplyQualityLevel(2, true);
    EXPECT_EQ(fresh->GetLevelCount(), 0);
    EXPECT_EQ(services.ApplyCount(), 0u);
    DestroyObjectInstance(fresh);
}

TEST_F(QualitySettingsTest, ConsistencyBringsEveryRangedFieldIntoItsRangeAndLeavesTheOthers)
{
    struct IntRow
    {
        const char* name;
        int32_t QualitySetting::*field;
        int32_t stored;
        int32_t expected;
    };
    const IntRow intRows[] = {
        {"pixelLightCount", &QualitySetting::pixelLightCount, -1, 0},
        {"pixelLightCount", &QualitySetting::pixelLightCount, 1000, 1000},
        {"shadows", &QualitySetting::shadows, -1, 0},
        {"shadows", &QualitySetting::shadows, 3, 2},
        {"shadowResolution", &QualitySetting::shadowResolution, 4, 3},
        {"shadowProjection", &QualitySetting::shadowProjection, 2, 1},
        {"shadowProjection", &QualitySetting::shadowProjection, -5, 0},
        {"shadowCascades", &QualitySetting::shadowCascades, 0, 1},
        {"shadowCascades", &QualitySetting::shadowCascades, 3, 2},
        {"shadowCascades", &QualitySetting::shadowCascades, 4, 4},
        {"shadowCascades", &QualitySetting::shadowCascades, 5, 4},
        {"antiAliasing", &QualitySetting::antiAliasing, 1, 0},
        {"antiAliasing", &QualitySetting::antiAliasing, 2, 2},
        {"antiAliasing", &QualitySetting::antiAliasing, 3, 2},
        {"antiAliasing", &QualitySetting::antiAliasing, 5, 4},
        {"antiAliasing", &QualitySetting::antiAliasing, 7, 4},
        {"antiAliasing", &QualitySetting::antiAliasing, 16, 8},
        {"antiAliasing", &QualitySetting::antiAliasing, -3, 0},
        {"blendWeights", &QualitySetting::blendWeights, 0, 1},
        {"blendWeights", &QualitySetting::blendWeights, 3, 2},
        {"blendWeights", &QualitySetting::blendWeights, 9, 4},
        {"textureQuality", &QualitySetting::textureQuality, 11, 10},
        {"textureQuality", &QualitySetting::textureQuality, -1, 0},
        {"anisotropicTextures", &QualitySetting::anisotropicTextures, 3, 2},
        {"vSyncCount", &QualitySetting::vSyncCount, 3, 2},
        {"vSyncCount", &QualitySetting::vSyncCount, -1, 0},
        {"maximumLODLevel", &QualitySetting::maximumLODLevel, 8, 7},
        {"maximumLODLevel", &QualitySetting::maximumLODLevel, -2, 0},
        // Not clamped on load.
        {"shadowmaskMode", &QualitySetting::shadowmaskMode, 5, 5},
        {"particleRaycastBudget", &QualitySetting::particleRaycastBudget, -5, -5},
        {"asyncUploadTimeSlice", &QualitySetting::asyncUploadTimeSlice, 0, 0},
        {"asyncUploadBufferSize", &QualitySetting::asyncUploadBufferSize, 1000, 1000},
    };
    for (const IntRow& row : intRows)
    {
        SCOPED_TRACE(testing::Message() << row.name << " " << row.stored);
        // Every level is mended, not only the current one.
        QualitySettings::Levels levels = QualitySettings::BuildDefaultLevels();
        levels[4].*row.field = row.stored;
        LoadQualityLevels(*settings, levels, 1);
        settings->CheckConsistency();
        EXPECT_EQ(settings->GetLevels()[4].*row.field, row.expected);
    }

    struct FloatRow
    {
        const char* name;
        float QualitySetting::*field;
        float stored;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const FloatRow floatRows[] = {
        {"shadowDistance", &QualitySetting::shadowDistance, -1.0f, 0.0f},
        {"shadowNearPlaneOffset", &QualitySetting::shadowNearPlaneOffset, -0.5f, 0.0f},
        {"lodBias", &QualitySetting::lodBias, 0.0f, 0.01f},
        {"lodBias", &QualitySetting::lodBias, 0.01f, 0.01f},
        {"lodBias", &QualitySetting::lodBias, nan, 0.01f},
        {"lodBias", &QualitySetting::lodBias, 0.02f, 0.02f},
        // Not clamped on load.
        {"shadowCascade2Split", &QualitySetting::shadowCascade2Split, 2.0f, 2.0f},
        {"resolutionScalingFixedDPIFactor", &QualitySetting::resolutionScalingFixedDPIFactor, 20.0f, 20.0f},
    };
    for (const FloatRow& row : floatRows)
    {
        SCOPED_TRACE(testing::Message() << row.name << " " << row.stored);
        QualitySettings::Levels levels = QualitySettings::BuildDefaultLevels();
        levels[0].*row.field = row.stored;
        LoadQualityLevels(*settings, levels, 5);
        settings->CheckConsistency();
        EXPECT_EQ(settings->GetLevels()[0].*row.field, row.expected);
    }
}

TEST_F(QualitySettingsTest, ConsistencyMendsAnEmptyListToTheHighPresetAndTheIndexIntoTheList)
{
    struct Row
    {
        const char* name;
        size_t levels;
        int32_t stored;
        int32_t expected;
    };
    const Row rows[] = {
        {"no levels: the High preset alone", 0, 4, 0},
        {"a negative index", 6, -1, 0},
        {"an index past the end", 6, 9, 5},
        {"an index in range", 6, 2, 2},
        {"one level", 1, 3, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        QualitySettings::Levels levels = QualitySettings::BuildDefaultLevels();
        levels.resize(row.levels);
        LoadQualityLevels(*settings, levels, row.stored);
        ASSERT_EQ(settings->GetLevelCount(), static_cast<int32_t>(row.levels));
        settings->CheckConsistency();
        EXPECT_EQ(settings->GetCurrentIndex(), row.expected);
        if (row.levels == 0)
        {
            ASSERT_EQ(settings->GetLevelCount(), 1);
            SCOPED_TRACE("High");
            ExpectQualityPreset(settings->GetLevels()[0], kQualityPresetExpectations[3]);
        }
    }
    // Consistency is silent: it neither applies nor remembers anything.
    EXPECT_EQ(services.ApplyCount(), 0u);
    EXPECT_EQ(StoredIndex(), -100);
}

TEST_F(QualitySettingsTest, SettersClampTheirValueIntoTheCurrentLevelOnly)
{
    using IntSetter = void (QualitySettings::*)(int32_t);
    struct IntRow
    {
        const char* name;
        IntSetter setter;
        int32_t QualitySetting::*field;
        int32_t value;
        int32_t expected;
    };
    const IntRow intRows[] = {
        {"pixelLightCount", &QualitySettings::SetPixelLightCount, &QualitySetting::pixelLightCount, -3, -3},
        {"shadows", &QualitySettings::SetShadows, &QualitySetting::shadows, 5, 2},
        {"shadows", &QualitySettings::SetShadows, &QualitySetting::shadows, -1, 0},
        {"shadowResolution", &QualitySettings::SetShadowResolution, &QualitySetting::shadowResolution, 9, 3},
        {"shadowProjection", &QualitySettings::SetShadowProjection, &QualitySetting::shadowProjection, -2, 0},
        {"shadowCascades", &QualitySettings::SetShadowCascades, &QualitySetting::shadowCascades, 3, 2},
        {"shadowCascades", &QualitySettings::SetShadowCascades, &QualitySetting::shadowCascades, 0, 1},
        {"shadowCascades", &QualitySettings::SetShadowCascades, &QualitySetting::shadowCascades, 6, 4},
        {"shadowmaskMode", &QualitySettings::SetShadowmaskMode, &QualitySetting::shadowmaskMode, 2, 1},
        {"asyncUploadTimeSlice", &QualitySettings::SetAsyncUploadTimeSlice, &QualitySetting::asyncUploadTimeSlice, 0, 1},
        {"asyncUploadTimeSlice", &QualitySettings::SetAsyncUploadTimeSlice, &QualitySetting::asyncUploadTimeSlice, 100, 33},
        {"asyncUploadTimeSlice", &QualitySettings::SetAsyncUploadTimeSlice, &QualitySetting::asyncUploadTimeSlice, 7, 7},
        {"asyncUploadBufferSize", &QualitySettings::SetAsyncUploadBufferSize, &QualitySetting::asyncUploadBufferSize, 1, 2},
        {"asyncUploadBufferSize", &QualitySettings::SetAsyncUploadBufferSize, &QualitySetting::asyncUploadBufferSize, 600, 512},
        // Stored, then mended by the consistency check.
        {"vSyncCount", &QualitySettings::SetVSyncCount, &QualitySetting::vSyncCount, 4, 2},
        {"antiAliasing", &QualitySettings::SetAntiAliasing, &QualitySetting::antiAliasing, 3, 2},
        {"anisotropicTextures", &QualitySettings::SetAnisotropicTextures, &QualitySetting::anisotropicTextures, 7, 2},
        {"maximumLODLevel", &QualitySettings::SetMaximumLODLevel, &QualitySetting::maximumLODLevel, 9, 7},
        {"particleRaycastBudget", &QualitySettings::SetParticleRaycastBudget, &QualitySetting::particleRaycastBudget, -1, -1},
        {"blendWeights", &QualitySettings::SetBlendWeights, &QualitySetting::blendWeights, 3, 2},
        {"textureQuality", &QualitySettings::SetTextureQuality, &QualitySetting::textureQuality, 12, 10},
    };
    for (const IntRow& row : intRows)
    {
        SCOPED_TRACE(testing::Message() << row.name << " " << row.value);
        settings->Reset();
        settings->ApplyQualityLevel(2, false);
        std::invoke(row.setter, *settings, row.value);
        EXPECT_EQ(settings->GetCurrent().*row.field, row.expected);
        // The other levels keep their presets.
        const QualitySettings::Levels presets = QualitySettings::BuildDefaultLevels();
        for (int32_t i = 0; i < settings->GetLevelCount(); ++i)
        {
            if (i == 2)
                continue;
            const size_t index = static_cast<size_t>(i);
            EXPECT_EQ(settings->GetLevels()[index].*row.field, presets[index].*row.field) << "level " << i;
        }
    }

    using FloatSetter = void (QualitySettings::*)(float);
    struct FloatRow
    {
        const char* name;
        FloatSetter setter;
        float QualitySetting::*field;
        float value;
        float expected;
    };
    const FloatRow floatRows[] = {
        {"shadowDistance", &QualitySettings::SetShadowDistance, &QualitySetting::shadowDistance, -4.0f, 0.0f},
        {"shadowDistance", &QualitySettings::SetShadowDistance, &QualitySetting::shadowDistance, 55.5f, 55.5f},
        {"shadowNearPlaneOffset", &QualitySettings::SetShadowNearPlaneOffset, &QualitySetting::shadowNearPlaneOffset, -1.0f, 0.0f},
        {"shadowCascade2Split", &QualitySettings::SetShadowCascade2Split, &QualitySetting::shadowCascade2Split, 1.5f, 1.0f},
        {"shadowCascade2Split", &QualitySettings::SetShadowCascade2Split, &QualitySetting::shadowCascade2Split, -0.5f, 0.0f},
        {"resolutionScalingFixedDPIFactor", &QualitySettings::SetResolutionScalingFixedDPIFactor, &QualitySetting::resolutionScalingFixedDPIFactor, 20.0f, 10.0f},
        {"resolutionScalingFixedDPIFactor", &QualitySettings::SetResolutionScalingFixedDPIFactor, &QualitySetting::resolutionScalingFixedDPIFactor, 0.0f, 0.1f},
        {"lodBias", &QualitySettings::SetLodBias, &QualitySetting::lodBias, 0.001f, 0.01f},
        {"lodBias", &QualitySettings::SetLodBias, &QualitySetting::lodBias, 3.0f, 3.0f},
    };
    for (const FloatRow& row : floatRows)
    {
        SCOPED_TRACE(testing::Message() << row.name << " " << row.value);
        settings->Reset();
        std::invoke(row.setter, *settings, row.value);
        EXPECT_EQ(settings->GetCurrent().*row.field, row.expected);
    }

    using BoolSetter = void (QualitySettings::*)(bool);
    struct BoolRow
    {
        const char* name;
        BoolSetter setter;
        bool QualitySetting::*field;
    };
    const BoolRow boolRows[] = {
        {"softParticles", &QualitySettings::SetSoftParticles, &QualitySetting::softParticles},
        {"softVegetation", &QualitySettings::SetSoftVegetation, &QualitySetting::softVegetation},
        {"realtimeReflectionProbes", &QualitySettings::SetRealtimeReflectionProbes, &QualitySetting::realtimeReflectionProbes},
        {"billboardsFaceCameraPosition", &QualitySettings::SetBillboardsFaceCameraPosition, &QualitySetting::billboardsFaceCameraPosition},
    };
    for (const BoolRow& row : boolRows)
    {
        SCOPED_TRACE(row.name);
        settings->Reset();
        std::invoke(row.setter, *settings, false);
        EXPECT_FALSE(settings->GetCurrent().*row.field);
        EXPECT_TRUE(settings->GetLevels()[4].*row.field);
        std::invoke(row.setter, *settings, true);
        EXPECT_TRUE(settings->GetCurrent().*row.field);
    }

    settings->Reset();
    settings->SetShadowCascade4Split(-1.0f, 0.5f, 2.0f);
    EXPECT_EQ(settings->GetCurrent().shadowCascade4Split.x, 0.0f);
    EXPECT_EQ(settings->GetCurrent().shadowCascade4Split.y, 0.5f);
    EXPECT_EQ(settings->GetCurrent().shadowCascade4Split.z, 1.0f);
    settings->SetShadowDistance(42.0f);
    EXPECT_EQ(settings->GetShadowDistance(), 42.0f);
}

TEST_F(QualitySettingsTest, SettersWithSideEffectsActOnlyOnAChange)
{
    struct Row
    {
        const char* name;
        std::function<void(QualitySettings&)> setToCurrent;
        std::function<void(QualitySettings&)> change;
        bool applies;
        bool refreshesDisplay;
    };
    // On "Ultra": vsync 1, anti-aliasing 2, anisotropic 2, LOD bias 2, LOD level 0, budget 4096,
    // weights 4, texture limit 0.
    const Row rows[] = {
        {"vSyncCount", [](QualitySettings& s) { s.SetVSyncCount(1); }, [](QualitySettings& s) { s.SetVSyncCount(2); }, false, true},
        {"antiAliasing", [](QualitySettings& s) { s.SetAntiAliasing(2); }, [](QualitySettings& s) { s.SetAntiAliasing(8); }, false, false},
        {"anisotropicTextures", [](QualitySettings& s) { s.SetAnisotropicTextures(2); }, [](QualitySettings& s) { s.SetAnisotropicTextures(1); }, true, false},
        {"lodBias", [](QualitySettings& s) { s.SetLodBias(2.0f); }, [](QualitySettings& s) { s.SetLodBias(0.5f); }, true, false},
        {"lodBias not a number", [](QualitySettings& s) { s.SetLodBias(2.0f); },
            [](QualitySettings& s) { s.SetLodBias(std::numeric_limits<float>::quiet_NaN()); }, true, false},
        {"maximumLODLevel", [](QualitySettings& s) { s.SetMaximumLODLevel(0); }, [](QualitySettings& s) { s.SetMaximumLODLevel(3); }, true, false},
        {"particleRaycastBudget", [](QualitySettings& s) { s.SetParticleRaycastBudget(4096); },
            [](QualitySettings& s) { s.SetParticleRaycastBudget(8); }, true, false},
        {"blendWeights", [](QualitySettings& s) { s.SetBlendWeights(4); }, [](QualitySettings& s) { s.SetBlendWeights(1); }, true, false},
        {"textureQuality", [](QualitySettings& s) { s.SetTextureQuality(0); }, [](QualitySettings& s) { s.SetTextureQuality(2); }, true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        settings->Reset();
        services.Clear();
        row.setToCurrent(*settings);
        EXPECT_EQ(services.ApplyCount(), 0u);
        EXPECT_EQ(services.resolutionRequests, 0);
        row.change(*settings);
        EXPECT_EQ(services.ApplyCount(), row.applies ? 1u : 0u);
        EXPECT_EQ(services.resolutionRequests, row.refreshesDisplay ? 1 : 0);
        EXPECT_EQ(services.eyeTextureRebuilds, row.refreshesDisplay ? 1 : 0);
        // A setter never changes the level in force, nor what is remembered.
        EXPECT_EQ(settings->GetCurrentIndex(), 5);
        EXPECT_EQ(StoredIndex(), -100);
    }

    // What an application pushes is the changed level's values.
    settings->Reset();
    services.Clear();
    settings->SetTextureQuality(3);
    ASSERT_EQ(services.textureLimits.size(), 1u);
    EXPECT_EQ(services.textureLimits[0], 3);
    EXPECT_TRUE(services.textureReloads[0]);
}

TEST_F(QualitySettingsTest, ApplyingPushesTheCurrentLevelAndRefreshesTheDisplayForExpensiveChanges)
{
    struct Row
    {
        const char* name;
        int32_t from;
        int32_t to;
        bool expensive;
        bool refreshes;
    };
    const Row rows[] = {
        {"Medium to Very High, cheap changes only", 2, 4, false, false},
        {"Medium to Very High: anti-aliasing 0 to 2", 2, 4, true, true},
        {"Low to Medium: vertical sync 0 to 1", 1, 2, true, true},
        {"Medium to High: the same anti-aliasing and vertical sync", 2, 3, true, false},
        {"the same level again", 4, 4, true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        settings->Reset();
        settings->ApplyQualityLevel(row.from, false);
        services.Clear();
        settings->ApplyQualityLevel(row.to, row.expensive);
        const QualitySetting& level = settings->GetLevels()[static_cast<size_t>(row.to)];
        ASSERT_EQ(services.ApplyCount(), 1u);
        EXPECT_EQ(services.anisotropicModes[0], level.anisotropicTextures);
        EXPECT_EQ(services.textureLimits[0], level.textureQuality);
        EXPECT_TRUE(services.textureReloads[0]);
        ASSERT_EQ(services.lodBiases.size(), 1u);
        EXPECT_EQ(services.lodBiases[0], level.lodBias);
        ASSERT_EQ(services.maximumLODLevels.size(), 1u);
        EXPECT_EQ(services.maximumLODLevels[0], level.maximumLODLevel);
        EXPECT_EQ(services.resolutionRequests, row.refreshes ? 1 : 0);
        EXPECT_EQ(services.eyeTextureRebuilds, row.refreshes ? 1 : 0);
    }

    // The plain re-apply compares with nothing, and neither does an index that names no level
    // (a stored index not yet brought into the list).
    for (int32_t previous : {-1, 6, 1000000})
    {
        SCOPED_TRACE(previous);
        services.Clear();
        settings->ApplySettings(previous, true);
        EXPECT_EQ(services.ApplyCount(), 1u);
        EXPECT_EQ(services.resolutionRequests, 0);
    }

    // Without installed services every push is skipped.
    SetQualitySettingsServices(nullptr);
    settings->ApplyQualityLevel(1, true);
    EXPECT_EQ(settings->GetCurrentIndex(), 1);
    EXPECT_EQ(services.ApplyCount(), 1u);
}

TEST_F(QualitySettingsTest, ChoosingALevelRemembersItThenPushesItsValuesInOrder)
{
    // Filtering before the mip limit, so that textures uploaded again take the new mode; the
    // display is set up again last, before the XR device rebuilds its eye textures.
    const std::vector<std::string> cheap = {"anisotropic", "texture limit", "LOD bias", "maximum LOD level"};
    std::vector<std::string> expensive = cheap;
    expensive.push_back("resolution");
    expensive.push_back("eye textures");
    struct Row
    {
        const char* name;
        bool applyExpensiveChanges;
        const std::vector<std::string>& calls;
    };
    const Row rows[] = {
        {"Medium to Very High, cheap changes only", false, cheap},
        {"Medium to Very High with expensive changes", true, expensive},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        settings->Reset();
        settings->ApplyQualityLevel(2, false);
        PlayerPrefs::DeleteKey(Key());
        services.Clear();
        settings->ApplyQualityLevel(4, row.applyExpensiveChanges);
        EXPECT_EQ(services.calls, row.calls);
        // The key holds the new level before anything is pushed.
        ASSERT_EQ(services.storedIndexAtPush.size(), 1u);
        EXPECT_EQ(services.storedIndexAtPush[0], 4);
    }
}

TEST_F(QualitySettingsTest, TheStrippedMaximumLODLevelIsAFloorWhileTheWorldPlays)
{
    struct Row
    {
        int32_t stripped;
        int32_t levelMaximum;
        int32_t expected;
    };
    const Row rows[] = {
        {2, 0, 2},
        {2, 5, 5},
        {0, 3, 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "stripped " << row.stripped << ", level " << row.levelMaximum);
        QualitySettings::Levels levels = QualitySettings::BuildDefaultLevels();
        levels[1].maximumLODLevel = row.levelMaximum;
        LoadQualityLevels(*settings, levels, 1, row.stripped);
        services.Clear();
        settings->ApplySettings(-1, false);
        ASSERT_EQ(services.maximumLODLevels.size(), 1u);
        EXPECT_EQ(services.maximumLODLevels[0], row.expected);
        // The level itself keeps its own value.
        EXPECT_EQ(settings->GetCurrent().maximumLODLevel, row.levelMaximum);
    }
}

TEST_F(QualitySettingsTest, ChoosingALevelClampsItRemembersItAndAppliesIt)
{
    struct Row
    {
        const char* name;
        int32_t index;
        int32_t selected;
    };
    const Row rows[] = {
        {"a negative index selects the first level", -3, 0},
        {"an index past the end selects the last", 99, 5},
        {"an index in range", 2, 2},
        {"the first level", 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        settings->Reset();
        PlayerPrefs::DeleteKey(Key());
        services.Clear();
        settings->ApplyQualityLevel(row.index, false);
        EXPECT_EQ(settings->GetCurrentIndex(), row.selected);
        EXPECT_EQ(StoredIndex(), row.selected);
        EXPECT_EQ(services.ApplyCount(), 1u);
    }

    // The script layer's increase on the last level and decrease on the first re-select that
    // level, and still remember and apply it.
    struct StepRow
    {
        const char* name;
        int32_t start;
        int32_t step;
    };
    const StepRow steps[] = {{"increase on the last level", 5, 1}, {"decrease on the first level", 0, -1}};
    for (const StepRow& step : steps)
    {
        SCOPED_TRACE(step.name);
        settings->ApplyQualityLevel(step.start, false);
        PlayerPrefs::DeleteKey(Key());
        services.Clear();
        settings->ApplyQualityLevel(settings->GetCurrentIndex() + step.step, true);
        EXPECT_EQ(settings->GetCurrentIndex(), step.start);
        EXPECT_EQ(StoredIndex(), step.start);
        EXPECT_EQ(services.ApplyCount(), 1u);
        EXPECT_EQ(services.resolutionRequests, 0);
    }
}

TEST_F(QualitySettingsTest, ALevelIsChosenByItsExactName)
{
    struct Row
    {
        const char* name;
        bool found;
        int32_t selected;
    };
    const Row rows[] = {
        {"High", true, 3},
        {"Very High", true, 4},
        {"Very Low", true, 0},
        {"high", false, 5},
        {"Hig", false, 5},
        {"High ", false, 5},
        {"", false, 5},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        settings->Reset();
        PlayerPrefs::DeleteKey(Key());
        services.Clear();
        EXPECT_EQ(settings->SetCurrentLevelByName(core::string(row.name), true), row.found);
        EXPECT_EQ(settings->GetCurrentIndex(), row.selected);
        EXPECT_EQ(StoredIndex(), row.found ? row.selected : -100);
        EXPECT_EQ(services.ApplyCount(), row.found ? 1u : 0u);
    }

    // A name holding a zero byte is compared in full, not up to the zero.
    QualitySettings::Levels levels = QualitySettings::BuildDefaultLevels();
    levels[1].name = core::string("Low\0er", 6);
    LoadQualityLevels(*settings, levels, 5);
    EXPECT_FALSE(settings->SetCurrentLevelByName(core::string("Low"), false));
    EXPECT_TRUE(settings->SetCurrentLevelByName(core::string("Low\0er", 6), false));
    EXPECT_EQ(settings->GetCurrentIndex(), 1);

    // The first of two levels of one name wins.
    levels[4].name = "Twin";
    levels[2].name = "Twin";
    LoadQualityLevels(*settings, levels, 5);
    EXPECT_TRUE(settings->SetCurrentLevelByName(core::string("Twin"), false));
    EXPECT_EQ(settings->GetCurrentIndex(), 2);
}

TEST_F(QualitySettingsTest, TheLoadedStateTakesTheRememberedLevelWhenThereIsOne)
{
    struct Row
    {
        const char* name;
        bool stored;
        int32_t storedIndex;
        int32_t loadedIndex;
        int32_t expected;
    };
    const Row rows[] = {
        {"no key keeps the loaded index", false, 0, 2, 2},
        {"the key decides", true, 4, 2, 4},
        {"a negative stored index", true, -4, 2, 0},
        {"a stored index past the end", true, 40, 2, 5},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PlayerPrefs::DeleteKey(Key());
        if (row.stored)
            PlayerPrefs::SetInt(Key(), row.storedIndex);
        LoadQualityLevels(*settings, QualitySettings::BuildDefaultLevels(), row.loadedIndex);
        services.Clear();
        settings->ApplyLoadedState(0);
        EXPECT_EQ(settings->GetCurrentIndex(), row.expected);
        // Applied with nothing to compare against; the key is read, never written.
        ASSERT_EQ(services.ApplyCount(), 1u);
        EXPECT_EQ(services.anisotropicModes[0], settings->GetCurrent().anisotropicTextures);
        EXPECT_EQ(services.resolutionRequests, 0);
        EXPECT_EQ(StoredIndex(), row.stored ? row.storedIndex : -100);
    }
}

TEST(QualitySettingsScreenOption, TheOptionNamesALevelOrGivesItsNumber)
{
    struct Row
    {
        const char* text;
        int32_t expected;
    };
    const Row rows[] = {
        {"fastest", 0},
        {"Fast", 1},
        {"SIMPLE", 2},
        {"Good", 3},
        {"beautiful", 4},
        {"FanTastic", 5},
        {"7", 7},
        {"0", 0},
        {"-2", -1},
        {"3rd", 3},
        {" 2", 2},  // the C library's conversion skips leading white space
        {"good ", 0},  // not a name, and no leading digits
        {"fastestx", 0},
        {"abc", 0},
        {"99999999999", std::numeric_limits<int32_t>::max()},
        {"-99999999999", -1},
        {nullptr, -1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text != nullptr ? row.text : "(null)");
        EXPECT_EQ(ParseScreenQualityOption(row.text), row.expected);
    }
}

TEST_F(QualitySettingsTest, TheScreenOptionSelectsTheLevelStartUpApplies)
{
    struct Row
    {
        const char* text;
        int32_t selected;
    };
    // Six levels: a number past the last selects the last.
    const Row rows[] = {{"Good", 3}, {"7", 5}, {"fastest", 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        const int32_t option = ParseScreenQualityOption(row.text);
        ASSERT_GE(option, 0);
        settings->ApplyQualityLevel(option, true);
        EXPECT_EQ(settings->GetCurrentIndex(), row.selected);
        EXPECT_EQ(StoredIndex(), row.selected);
    }
}

TEST_F(QualitySettingsTest, ThePlayerLoopReadsTheCurrentVerticalSyncCountThroughItsHook)
{
    const VSyncCountHook hook = GetVSyncCountHook();
    ASSERT_EQ(hook, &GetCurrentQualityVSyncCount);
    FillGlobalManagerTableTypes();
    GameManager* previous = GetGlobalManagerByIndex(kGlobalManagerQualitySettings);
    SetGlobalManagerByIndex(kGlobalManagerQualitySettings, nullptr);
    EXPECT_EQ(hook(), 0);

    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerQualitySettings, settings));
    EXPECT_EQ(GetQualitySettings(), settings);
    EXPECT_EQ(GetQualitySettingsForReading(), settings);
    struct Row
    {
        int32_t level;
        int32_t vSyncCount;
    };
    const Row rows[] = {{0, 0}, {1, 0}, {2, 1}, {5, 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.level);
        settings->ApplyQualityLevel(row.level, false);
        EXPECT_EQ(hook(), row.vSyncCount);
    }
    settings->SetVSyncCount(2);
    EXPECT_EQ(hook(), 2);
    SetGlobalManagerByIndex(kGlobalManagerQualitySettings, previous);
}
