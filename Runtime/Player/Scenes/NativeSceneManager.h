#pragma once
// The run-time scene manager: every scene in creation order (the script API's scene list), the
// scenes with a queued load, the active scene, the stack of scenes being integrated, and the hidden
// "DontDestroyOnLoad" scene that keeps the roots marked to survive scene loads. It tells the other
// subsystems and the managed side about each change through the callback registry's lists.
//
// One instance, created at engine initialisation and destroyed at engine clean-up through the
// runtime initialisation table. Main thread only.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Player/Scenes/SceneRecord.h"

class ApplyLoadedStateQueue;
class AsyncOperation;
class Object;

class NativeSceneManager
{
public:
    NativeSceneManager();
    virtual ~NativeSceneManager();
    NativeSceneManager(const NativeSceneManager&) = delete;
    NativeSceneManager& operator=(const NativeSceneManager&) = delete;

    /// The record in the scene list with that handle, else the hidden scene when it is its handle,
    /// else null.
    virtual SceneRecord* GetSceneByHandle(int32_t handle);
    /// Moves the source's roots after the destination's, announces the merge and unloads the
    /// source when it may be unloaded.
    virtual void MergeScenes(SceneRecord* source, SceneRecord* destination);

    /// A new loaded scene with default level managers, appended to the list; not made active.
    SceneRecord* CreateScene();
    /// CreateScene, made active when it is loaded and not active yet.
    void EnsureInitialScene();

    SceneRecord* FindSceneByNameOrPath(const core::string& text);
    SceneRecord* GetSceneByPath(const core::string& path);
    SceneRecord* GetSceneByBuildIndex(int32_t buildIndex);
    /// The active scene; else the top of the integration stack; else null.
    SceneRecord* GetActiveScene();
    /// The top of the integration stack (the scene whose objects are being integrated), or null.
    SceneRecord* GetIntegratingScene();
    bool SetActiveScene(SceneRecord* scene);

    bool CanUnloadScene(SceneRecord* scene);
    bool UnloadScene(SceneRecord* scene);
    /// The queued unload operation (its creation reference is the caller's), or null.
    AsyncOperation* UnloadSceneAsync(SceneRecord* scene);

    /// Moves a root GameObject (or a root component's GameObject) into the hidden scene.
    bool DontDestroyOnLoad(Object* object);
    /// Appends every record of the list whose state is not 0.
    void CollectLoadedScenes(dynamic_array<SceneRecord*>& scenes);

    SceneRecord& GetDontDestroyOnLoadScene() { return *m_DontDestroyOnLoadScene; }
    int32_t GetSceneCount() const { return static_cast<int32_t>(m_Scenes.size()); }
    SceneRecord* GetSceneAt(int32_t index) { return m_Scenes[index]; }

    // The loader's hooks.
    /// Appends a scene made by the loader to the scene list; the list takes a reference.
    void AddScene(SceneRecord* scene);
    void AddLoadingScene(SceneRecord* scene);
    void RemoveLoadingScene(SceneRecord* scene);
    bool RemoveScene(SceneRecord* scene);
    void PushIntegratingScene(SceneRecord* scene);
    void FinishSceneIntegration(SceneRecord* scene, int32_t loadMode);
    /// After the scene objects were destroyed for a single load: announces and releases every
    /// loaded scene; no scene is active afterwards.
    void UnloadScenesForSingleLoad();
    /// At quit, after the preload manager stopped: unloads every scene still loading.
    void AbortLoadingScenes();

    /// Active-scene changes, unloads and their announcements, shared by every unload path.
    void UnloadSceneInternal(SceneRecord* scene);

private:
    dynamic_array<SceneRecord*> m_Scenes;
    dynamic_array<SceneRecord*> m_LoadingScenes;
    SceneRecord* m_ActiveScene;
    dynamic_array<SceneRecord*> m_IntegrationStack;
    SceneRecord* m_DontDestroyOnLoadScene;
};

/// The one manager; null before engine initialisation and after clean-up.
NativeSceneManager* GetNativeSceneManager();
/// Creates the manager (and installs the scene seams of the object model) when there is none.
void CreateNativeSceneManager();
/// Destroys the manager and withdraws the seams.
void DestroyNativeSceneManager();

/// Level game managers during integration: takes the queue's managers of the four slots, then
/// creates the missing ones.
void RegisterLevelGameManagers(SceneRecord& scene, ApplyLoadedStateQueue& queue);
/// Creates every level manager of a known class whose ID names no live object.
void CreateDefaultLevelGameManagers(SceneRecord& scene);
