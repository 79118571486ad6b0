#pragma once
// What went into the build: the scenes in build order (a scene's position is its build index) and
// the level file that holds each, the native plug-ins to load once the global managers are in, the
// XR devices and graphics APIs the build supports, free-form tags, the build's GUID, the engine
// version that wrote the data, the type hashes of engine classes and scripts, and a few build-wide
// switches.
//
// A global manager: class 141, GlobalManagerTable slot 10 (GetBuildSettings). Read once from
// "globalgamemanagers" during start-up. Data older than 5.0.0a1 cannot be played: the read stops at
// the version and records it, and start-up asks CheckBuildSettingsCompatibility right after
// LoadEarlyGlobalManagers, prints the answer and ends with status 1 (a read never ends the process;
// the check sits beside the class because the object layer's loading knows no settings class).
//
// Main thread only; no locks.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

struct TypeRecord;

/// A stored class reference ("Type*"): the class's persistent ID as an int32, -1 for none.
struct StoredClassReference
{
    /// Null when the stored ID names no registered class.
    const TypeRecord* type = nullptr;
};

/// The type hash of one engine class as built.
struct RuntimeClassHash
{
    StoredClassReference type;
    Hash128 hash;
};

/// The type hash of one script class under its identity hash.
struct ScriptClassHash
{
    Hash128 key;
    Hash128 hash;
};

class BuildSettings : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager)

public:
    using StringList = dynamic_array<core::string>;

    /// The stored type version.
    static constexpr int32_t kStoredVersion = 2;
    /// The oldest engine version whose data this player reads.
    static constexpr const char* kOldestSupportedVersion = "5.0.0a1";

    /// Every field at its default.
    BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BuildSettings() override;

    /// The class's initialisation: installs the player loop's UsesOnMouseEventsHook.
    static void InitializeClass();
    /// The class's clean-up: withdraws that hook when it is still the installed one.
    static void CleanupClass();

    /// Rebuilds the level file names: "level0", "level1", ... one per scene.
    void ApplyLoadedState(int32_t mode) override;

    /// "scenes", "preloadedPlugins", "enabledVRDevices", "buildTags", "buildGUID", eight bools,
    /// "m_Version", "m_AuthToken", "runtimeClassHashes", "scriptHashes", "m_GraphicsAPIs".
    QUELT_DECLARE_OBJECT_TRANSFERS

    // Scenes.

    /// The number of scenes in the build.
    int32_t GetSceneCount() const { return static_cast<int32_t>(m_Scenes.size()); }
    /// The stored scene path at `index`; empty out of range.
    core::string GetScenePathAt(int32_t index) const;
    /// The scene's file name without its extension; empty out of range.
    core::string GetSceneNameAt(int32_t index) const;
    /// The level file name ("level%d") at `index`; empty out of range.
    core::string GetLevelFileNameAt(int32_t index) const;
    /// The build index of the scene named `name` (a path when it holds '/'); -1 when none.
    int32_t FindSceneIndexByName(const core::string& name) const;
    /// FindSceneIndexByName, reporting a scene that is not in the build as an error.
    int32_t FindSceneIndexOrReport(const core::string& name) const;
    /// The level file of the scene named `name`; empty when none.
    core::string GetLevelFileNameForScene(const core::string& name) const;
    /// The full scene path of a name: "Assets/" in front and ".quelt" behind unless present.
    static core::string SceneNameToPath(const core::string& name);
    /// The path without extension and without a leading "assets/" (any letter case).
    static core::string ScenePathToRelativeName(const core::string& path);

    // Hashes.

    /// The hash recorded for the class; the all-zero hash when none.
    Hash128 GetRuntimeClassHash(const TypeRecord* type) const;
    /// The hash recorded under the script's key; the all-zero hash when none.
    Hash128 GetScriptHash(const Hash128& key) const;

    // The version check.

    /// True when the data read was written by an engine older than kOldestSupportedVersion (or
    /// carried no version); the read then stopped after "m_AuthToken".
    bool IsIncompatible() const { return m_Incompatible; }

    // Fields as stored.

    const StringList& GetScenes() const { return m_Scenes; }
    const StringList& GetPreloadedPlugins() const { return m_PreloadedPlugins; }
    const StringList& GetEnabledVRDevices() const { return m_EnabledVRDevices; }
    const StringList& GetBuildTags() const { return m_BuildTags; }
    /// Replaces the build tags (the script setter).
    void SetBuildTags(const StringList& tags) { m_BuildTags = tags; }
    const GUID& GetBuildGUID() const { return m_BuildGUID; }
    /// The build GUID as 32 lower-case hexadecimal digits.
    core::string GetBuildGUIDString() const;
    const core::string& GetVersion() const { return m_Version; }
    const core::string& GetAuthToken() const { return m_AuthToken; }
    const dynamic_array<RuntimeClassHash>& GetRuntimeClassHashes() const { return m_RuntimeClassHashes; }
    const dynamic_array<ScriptClassHash>& GetScriptHashes() const { return m_ScriptHashes; }
    const dynamic_array<int32_t>& GetGraphicsAPIs() const { return m_GraphicsAPIs; }
    bool IsEmbedded() const { return m_IsEmbedded; }
    bool HasShadows() const { return m_HasShadows; }
    bool HasSoftShadows() const { return m_HasSoftShadows; }
    bool HasLocalLightShadows() const { return m_HasLocalLightShadows; }
    bool IsDynamicBatchingEnabled() const { return m_EnableDynamicBatching; }
    bool IsDebugBuild() const { return m_IsDebugBuild; }
    bool UsesOnMouseEvents() const { return m_UsesOnMouseEvents; }
    bool HasClusterRendering() const { return m_HasClusterRendering; }

    /// Gives every field a value at once (tests and tools that write build settings).
    struct Contents;
    /// Sets the stored fields from `contents` (sorting the class hashes as a read does).
    void SetContents(const Contents& contents);

private:
    // Sorts the class hashes by class, then hash, so that lookups can search them.
    void SortRuntimeClassHashes();

    StringList m_Scenes;
    StringList m_PreloadedPlugins;
    StringList m_EnabledVRDevices;
    StringList m_BuildTags;
    GUID m_BuildGUID;
    bool m_IsEmbedded = false;
    bool m_HasShadows = true;
    bool m_HasSoftShadows = true;
    bool m_HasLocalLightShadows = true;
    bool m_EnableDynamicBatching = true;
    bool m_IsDebugBuild = true;
    bool m_UsesOnMouseEvents = true;
    bool m_HasClusterRendering = false;
    core::string m_Version;
    core::string m_AuthToken;
    dynamic_array<RuntimeClassHash> m_RuntimeClassHashes;
    dynamic_array<ScriptClassHash> m_ScriptHashes;
    dynamic_array<int32_t> m_GraphicsAPIs;

    // Not stored: one level file name per scene, rebuilt by ApplyLoadedState.
    StringList m_LevelFileNames;
    bool m_Incompatible = false;
};

/// Every stored field of the build settings, for SetContents.
struct BuildSettings::Contents
{
    StringList scenes;
    StringList preloadedPlugins;
    StringList enabledVRDevices;
    StringList buildTags;
    GUID buildGUID;
    bool isEmbedded = false;
    bool hasShadows = true;
    bool hasSoftShadows = true;
    bool hasLocalLightShadows = true;
    bool enableDynamicBatching = true;
    bool isDebugBuild = true;
    bool usesOnMouseEvents = true;
    bool hasClusterRendering = false;
    core::string version;
    core::string authToken;
    dynamic_array<RuntimeClassHash> runtimeClassHashes;
    dynamic_array<ScriptClassHash> scriptHashes;
    dynamic_array<int32_t> graphicsAPIs;
};

/// The BuildSettings of GlobalManagerTable slot 10, or null before the global managers are loaded.
/// Main thread.
BuildSettings* GetBuildSettings();
/// The same object for reading. Main thread.
const BuildSettings* GetBuildSettingsForReading();

/// The message start-up prints before it returns status 1 when the loaded build settings are too
/// old ("Incompatible build settings.", also reported as an error); empty when they are fine or not
/// loaded. Called by start-up right after LoadEarlyGlobalManagers. Main thread.
core::string CheckBuildSettingsCompatibility();

/// Loads the preloaded plug-ins of the loaded build settings; nothing when none are loaded. The
/// entry of the global-managers-loaded list. Main thread.
void LoadBuildSettingsPreloadedPlugins();
