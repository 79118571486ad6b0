#pragma once
// The load of one scene through the preload queue. Perform reads, on the preload thread, the
// assets the shared-assets file's preload data lists, every object of the shared-assets file and
// the objects of the level file (global managers left out), without touching the scene graph:
// assets are handed to the main thread as they finish, the level's own objects are kept aside in
// `loadedObjects` until activation. UpdateIntegration integrates the assets in time slices and
// holds the scene back for one more frame once they are in; IntegrateMainThread then activates the
// scene: a single load (mode 0) and the first scene (mode 2) destroy the previous scenes' objects
// first, an additive load (mode 1) only adds. Progress stays at 0.9 until the scene is integrated.
//
// Threads: Perform and the per-object hook on the preload thread (the queues' producer); every
// other call on the main thread (their consumer).
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Player/Loading/LoadObjectsOperation.h"

class SceneRecord;

class SceneLoadOperation : public LoadObjectsOperation
{
public:
    /// An operation (label "File") that loads `levelPath` into `scene`, taking a reference to it.
    SceneLoadOperation(MemLabelIdentifier label, SceneRecord* scene, const core::string& levelPath, int32_t loadMode,
        bool mustCompleteNextFrame);
    /// Drops the scene's reference; frees the loaded-object queue.
    ~SceneLoadOperation() override;

    bool GetAllowSceneActivation() const override { return m_AllowSceneActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }
    /// Hands the four times with the scene's build index to the scene-load timing listeners.
    void ReportTimings(float performMs, float integrateMs, float updateMs, float totalMs) override;
    /// Reads the preload list, the shared assets and the level. Preload thread.
    void Perform() override;
    /// Integrates the assets read so far; true once the scene may be activated. Main thread.
    bool UpdateIntegration(int32_t timeBudgetMs) override;
    /// Activates or adds the scene and announces it; progress 1. Main thread.
    void IntegrateMainThread() override;
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }
    bool CanPerformWhileWaitingForIntegration() override { return true; }

    SceneRecord* GetScene() const { return m_Scene; }
    const core::string& GetLevelPath() const { return m_LevelPath; }
    int32_t GetLoadMode() const { return m_LoadMode; }

private:
    void ActivateScene();
    void IntegrateLoadedSceneObjects();
    void RegisterLoadedObjects();

    SceneRecord* m_Scene;
    core::string m_LevelPath{kMemString};
    ApplyLoadedStateQueue m_LoadedObjects{kMemFile};
    int32_t m_LoadMode;
    bool m_AllowSceneActivation = true;
    bool m_IntegrationDelayed = false;
    bool m_MustCompleteNextFrame;
    // The lightmap settings' real-time switch as it was when the load was queued: the preload
    // thread must not read settings the main thread may destroy meanwhile.
    bool m_RealtimeLightmapsEnabled = false;
};

/// A listener of scene-load timings: (perform, integrate, update, total milliseconds, build index).
using SceneLoadTimingListener = void (*)(float performMs, float integrateMs, float updateMs, float totalMs,
    int32_t buildIndex);
/// The fixed list of listeners: 65 entries, none filled in this program.
constexpr int kSceneLoadTimingListenerCount = 65;
SceneLoadTimingListener* GetSceneLoadTimingListeners();
