#pragma once
// One scene that exists at run time: its identity (handle, path, name, build index, GUID), its
// loading state, the instance IDs of its four level game managers and the intrusive list of its
// root Transforms (the record's list is the sentinel; the nodes live in the Transforms).
//
// Records are reference counted with an atomic count: the creator holds the first reference, the
// scene manager's lists and every scene-load operation hold one more each, and the last release
// frees the record under the memory label it was allocated under. Main thread, except the count.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Objects/Transform/SceneRootList.h"

class Object;
class Transform;

/// The loading states of a scene.
enum SceneLoadingState : int32_t
{
    kSceneNotLoaded = 0,
    kSceneLoading = 1,
    kSceneLoaded = 2,
    kSceneUnloading = 3,
};

/// The load modes handed to the loader and to every scene hook.
enum SceneLoadMode : int32_t
{
    kSceneLoadSingle = 0,
    kSceneLoadAdditive = 1,
    kSceneLoadFirstScene = 2,
};

class SceneRecord
{
public:
    /// The first global manager slot of the level game managers (24..27).
    static constexpr int kFirstLevelManagerSlot = 24;
    static constexpr int kLevelManagerCount = 4;

    /// Allocates a record under `label` ("SceneManager" for the scene manager's own records) with
    /// one reference, state 0, no managers and no roots, then SetPath (path, guid).
    static SceneRecord* Create(int32_t handle, MemLabelIdentifier label, const core::string& path,
        const core::string& sharedAssetsPath, const GUID& guid, int32_t buildIndex);

    /// The embedded form (the hidden "DontDestroyOnLoad" scene): the same fields, never freed by
    /// its count.
    SceneRecord(int32_t handle, MemLabelIdentifier label, const core::string& path,
        const core::string& sharedAssetsPath, const GUID& guid, int32_t buildIndex);
    ~SceneRecord();
    SceneRecord(const SceneRecord&) = delete;
    SceneRecord& operator=(const SceneRecord&) = delete;

    void AddReference();
    /// Drops one reference; the last frees a record made by Create.
    void Release();
    int32_t GetReferenceCount() const;

    int32_t GetHandle() const { return m_Handle; }
    const core::string& GetPath() const { return m_Path; }
    const core::string& GetName() const { return m_Name; }
    const core::string& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    const GUID& GetGUID() const { return m_GUID; }
    int32_t GetBuildIndex() const { return m_BuildIndex; }
    int32_t GetLoadingState() const { return m_LoadingState; }
    void SetLoadingState(int32_t state) { m_LoadingState = state; }
    bool IsLoaded() const { return m_LoadingState == kSceneLoaded; }

    /// Stores the path, derives the name (last component without its extension), stores the guid.
    void SetPath(const core::string& path, const GUID& guid);
    /// Replaces the name only.
    void SetName(const core::string& name);

    SceneRootList& GetRoots() { return m_Roots; }
    /// Walks the root list.
    int32_t GetRootCount() const;

    /// The instance ID of the manager for slot 24..27; 0 when none.
    int32_t GetLevelManagerID(int slot) const { return m_LevelManagerIDs[slot - kFirstLevelManagerSlot]; }
    void SetLevelManagerID(int slot, int32_t instanceID) { m_LevelManagerIDs[slot - kFirstLevelManagerSlot] = instanceID; }
    /// The manager of slot 24..27, resolved or loaded; null when the ID is 0.
    Object* GetLevelGameManager(int slot) const;
    /// Puts every manager whose ID resolves into its global manager slot; slots of ID 0 keep theirs.
    void MakeLevelManagersCurrent() const;
    /// Destroys every manager and clears its ID.
    void DestroyLevelManagers();
    /// True when the object is one of the four managers (an ID of 0 matches null).
    bool IsLevelManager(const Object* object) const;

    /// The mask cameras of this scene cull with: bit 63 alone unless set.
    uint64_t GetSceneCullingMask() const { return m_SceneCullingMask; }
    void SetSceneCullingMask(uint64_t mask) { m_SceneCullingMask = mask; }

    /// Destroys the GameObject of the first root until the list is empty.
    void DestroyRoots();
    /// Unlinks every root without destroying it and clears each Transform's scene pointer.
    void UnlinkRoots();

    /// Raises the managed "Internal_SceneLoaded" with this scene and the load mode.
    void NotifySceneLoaded(int32_t loadMode);

private:
    MemLabelIdentifier m_MemLabel;
    std::atomic<int32_t> m_RefCount;
    int32_t m_Handle;
    core::string m_Path;
    core::string m_Name;
    core::string m_SharedAssetsPath;
    GUID m_GUID;
    int32_t m_BuildIndex;
    int32_t m_LoadingState;
    int32_t m_LevelManagerIDs[kLevelManagerCount];
    SceneRootList m_Roots;
    uint64_t m_SceneCullingMask;
    bool m_Embedded;
};
