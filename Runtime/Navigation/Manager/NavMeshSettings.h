#pragma once
// The per-scene level manager that names a scene's baked navigation data (class 196,
// "NavMeshSettings", global manager slot 27). Its class registration brings the navigation
// manager up and down: class initialisation creates the manager and hooks it into the scene
// events (a scene's data is loaded as the scene is activated, before its objects apply their
// loaded state, and dropped when it unloads, the data in use is kept by asset unloading, merged
// scenes hand their registrations on); class clean-up undoes both. Main thread.
#include <cstdint>

#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class ApplyLoadedStateQueue;
class NavMeshData;

inline constexpr PersistentTypeID kNavMeshSettingsClassID = 196;

class NavMeshSettings final : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(NavMeshSettings, LevelGameManager)

public:
    /// No data.
    NavMeshSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshSettings() override;

    /// Version 2: "m_NavMeshData" ("PPtr<NavMeshData>").
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Whether the data reference resolves (loading the asset when needed).
    bool HasContent() const override { return GetNavMeshData() != nullptr; }
    /// The referenced data (loading it when needed), or null.
    NavMeshData* GetNavMeshData() const;
    int32_t GetNavMeshDataID() const { return m_NavMeshData; }
    void SetNavMeshDataID(int32_t instanceID) { m_NavMeshData = instanceID; }

private:
    int32_t m_NavMeshData = 0;
};

/// The current scene's settings (manager slot 27), or null.
NavMeshSettings* GetNavMeshSettings();

/// Creates the navigation manager and registers the four scene callbacks.
void InitializeNavMeshSettingsClass();
/// Unregisters the callbacks, then destroys the navigation manager.
void CleanupNavMeshSettingsClass();

/// The scene-activation hook: load modes 1 and 5 take the data of the first settings object among
/// the scene's loaded objects (none: nothing is loaded), the other modes that of slot 27.
void LoadNavMeshDataOfActivatedScene(int64_t sceneHandle, ApplyLoadedStateQueue& loadedObjects, int32_t loadMode);
