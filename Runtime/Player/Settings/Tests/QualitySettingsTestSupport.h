#pragma once
// Test helpers of the quality settings: services that record what a level pushes out, and a reset
// manager with them installed and the preference key cleared around each test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Settings/QualitySettingsServices.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

/// Records every push, in the order of each kind.
class QualitySettingsRecordingServices : public QualitySettingsServices
{
public:
    void SetAnisotropicFilteringMode(int32_t mode) override
    {
        calls.push_back("anisotropic");
        anisotropicModes.push_back(mode);
        const core::string key(kQualityPreferenceKey);
        storedIndexAtPush.push_back(PlayerPrefs::HasKey(key) ? PlayerPrefs::GetInt(key, -100) : -100);
    }
    void SetMasterTextureLimit(int32_t limit, bool reload) override
    {
        calls.push_back("texture limit");
        textureLimits.push_back(limit);
        textureReloads.push_back(reload);
    }
    void SetLODBias(float bias) override
    {
        calls.push_back("LOD bias");
        lodBiases.push_back(bias);
    }
    void SetMaximumLODLevel(int32_t level) override
    {
        calls.push_back("maximum LOD level");
        maximumLODLevels.push_back(level);
    }
    void RequestCurrentResolution() override
    {
        calls.push_back("resolution");
        ++resolutionRequests;
    }
    void RequestEyeTextureRebuild() override
    {
        calls.push_back("eye textures");
        ++eyeTextureRebuilds;
    }

    /// How many times a level was applied (each application pushes every value once).
    size_t ApplyCount() const { return anisotropicModes.size(); }
    /// Forgets everything recorded.
    void Clear() { *this = QualitySettingsRecordingServices(); }

    /// Every push and request by name, in the order they came.
    std::vector<std::string> calls;
    /// The preference key's level index (-100 when absent) when each application began.
    std::vector<int32_t> storedIndexAtPush;
    std::vector<int32_t> anisotropicModes;
    std::vector<int32_t> textureLimits;
    std::vector<bool> textureReloads;
    std::vector<float> lodBiases;
    std::vector<int32_t> maximumLODLevels;
    int resolutionRequests = 0;
    int eyeTextureRebuilds = 0;
};

/// The manager's stored bytes for a level list, an index and a stripped maximum LOD level.
inline std::vector<uint8_t> QualitySettingsStoredBytes(
    const QualitySettings::Levels& levels, int32_t current, int32_t stripped = 0)
{
    StoredBytes stored(false);
    stored.I32(current).I32(static_cast<int32_t>(levels.size()));
    for (const QualitySetting& level : levels)
    {
        QualitySetting copy = level;
        const std::vector<uint8_t> levelBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(copy);
        stored.Raw(reinterpret_cast<const char*>(levelBytes.data()), levelBytes.size());
    }
    return stored.I32(stripped).Bytes();
}

/// Gives the manager these fields as a binary read of stored settings does (no consistency
/// check, no preference lookup).
inline void LoadQualityLevels(
    QualitySettings& settings, const QualitySettings::Levels& levels, int32_t current, int32_t stripped = 0)
{
    const StoredReadResult result =
        ReadStoredBytes<BinaryStreamReadTransfer>(QualitySettingsStoredBytes(levels, current, stripped), settings);
    EXPECT_FALSE(result.outOfRange);
}

/// A registered manager reset to the presets, the recording services installed, and no stored
/// preference key before or after the test.
class QualitySettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        PlayerPrefs::DeleteKey(Key());
        SetQualitySettingsServices(&services);
        settings = Make();
    }
    void TearDown() override
    {
        for (QualitySettings* made : m_Made)
            DestroyObjectInstance(made);
        SetQualitySettingsServices(nullptr);
        PlayerPrefs::DeleteKey(Key());
    }

    /// Another reset manager, destroyed after the test.
    QualitySettings* Make()
    {
        auto* made = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
        EXPECT_NE(made, nullptr);
        if (made == nullptr)
            return nullptr;
        made->Reset();
        m_Made.push_back(made);
        return made;
    }

    static core::string Key() { return core::string(kQualityPreferenceKey); }
    /// The stored level index, or -100 when the key is absent.
    static int32_t StoredIndex() { return PlayerPrefs::HasKey(Key()) ? PlayerPrefs::GetInt(Key(), -100) : -100; }

    QualitySettingsRecordingServices services;
    QualitySettings* settings = nullptr;

private:
    std::vector<QualitySettings*> m_Made;
};
