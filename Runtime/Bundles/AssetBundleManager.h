#pragma once
// The one process-wide registry of loaded asset bundles. It answers which loaded bundle of assets
// carries a bundle name (sorted name list, one entry per name), which streamed-scene bundle carries
// a scene path or scene name (two hash maps), and which asynchronous asset requests are alive (so
// the unused-asset sweep keeps the objects of finished ones). It never owns a bundle: every
// removal of a bundle passes through UnregisterAssetBundle before the bundle is destroyed.
//
// Lock and lifetime. One writer-preferring reader-writer lock guards everything here.
// Registration, unregistration, the name-list copy and the request set take it for writing; the
// scene lookups, the request sweep and the preload expansion take it for reading. Because unloading
// unregisters a bundle under the write lock before destroying it, a bundle pointer found here is
// valid only while the read lock under which it was found is held: callers that keep using a
// bundle (the preload expansion, scene resolution) hold the lock for as long as they do, or copy
// what they need before releasing it. The lock is not recursive.
//
// Lock order: this lock first, then the object registry's mutex and the stored-object manager's
// mutexes; nothing here takes this lock while holding either of them.
//
// Threads: any thread (bundles are registered and unregistered on the main thread, the preload
// thread reads while it expands asset requests and scene loads).
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Runtime/Core/Threads/PackedReaderWriterLock.h"
#include "Runtime/FileSystem/ArchiveHandlers/PathHashTable.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Text/ConstantString.h"

class AssetBundle;
class AssetBundleRequest;

/// Bundle names (a bundle's dependencies).
using AssetBundleNameList = std::vector<ConstantString, stl_allocator<ConstantString, kMemString>>;

/// One entry of the name list.
struct LoadedAssetBundle
{
    ConstantString name;
    AssetBundle* bundle = nullptr;
};
using LoadedAssetBundleList = std::vector<LoadedAssetBundle, stl_allocator<LoadedAssetBundle, kMemManager>>;

class AssetBundleManager
{
public:
    AssetBundleManager();
    /// Frees the tables; unloads nothing.
    ~AssetBundleManager();
    AssetBundleManager(const AssetBundleManager&) = delete;
    AssetBundleManager& operator=(const AssetBundleManager&) = delete;

    // Bundles.

    /// Enters a newly loaded bundle: a bundle of assets into the name list under its
    /// `m_AssetBundleName` (replacing a bundle of the same name silently), a streamed-scene
    /// bundle's scene paths and names into the scene maps (a path already registered is a warning
    /// and keeps its first bundle; a name already taken keeps its first bundle silently).
    void RegisterAssetBundle(AssetBundle& bundle);
    /// Removes the bundle's name entry (whichever bundle it points to) and the scene entries that
    /// point to this bundle; null is ignored.
    void UnregisterAssetBundle(AssetBundle* bundle);
    /// Replaces `out` with a copy of the name list, in name order.
    void GetLoadedAssetBundles(LoadedAssetBundleList& out);
    /// The registered bundle (of assets or of scenes, named or replaced under its name) of an
    /// instance ID, or null once it is unregistered. The caller holds the lock for reading and uses
    /// the answer only while it does: an object found by ID alone may be mid-destruction.
    AssetBundle* FindRegisteredBundle(int32_t instanceID) const;
    /// The bundle of assets registered under the name (exact bytes), or null. The caller holds the
    /// lock for reading and uses the answer only while it does.
    AssetBundle* FindBundleByName(const char* name) const;
    /// The streamed-scene bundle of a scene path or a scene name (exact bytes), or null. The caller
    /// holds the lock for reading and uses the answer only while it does.
    AssetBundle* FindBundleByScenePath(const core::string& scenePath);
    AssetBundle* FindBundleBySceneName(const core::string& sceneName);

    // Asset requests.

    /// Enters a live request (twice is once; null ignored). From the request's constructor.
    void AddAssetRequest(AssetBundleRequest* request);
    /// Removes a request (absent or null ignored). From the request's destructor.
    void RemoveAssetRequest(AssetBundleRequest* request);
    /// Appends, ascending and without duplicates, the preload IDs of every live request that is
    /// done; leaves `out` untouched when there is no live request.
    void CollectObjectsOfFinishedRequests(dynamic_array<int32_t>& out);

    // Preload expansion across dependent bundles (AssetBundlePreloadExpansion.cpp).

    /// Replaces `ids` with the expanded set of IDs, ascending: every ID not loaded that is an asset
    /// of `bundle` or of a bundle its (or its owners') dependencies name adds that asset's preload
    /// slice. Iterative; each ID is visited once. `lockHeld`: the caller holds the lock for reading
    /// (else it is taken for the whole expansion, so the bundles met stay alive).
    void CollectPreloadObjects(const AssetBundle* bundle, const AssetBundleNameList& dependencies,
        dynamic_array<int32_t>& ids, bool lockHeld);
    /// Reorders `ids` into load order: scripts first, then by file index and local ID; with
    /// `scriptsOnly` only the IDs whose stored object is a script.
    void SortObjectsForLoading(dynamic_array<int32_t>& ids, bool scriptsOnly);
    /// CollectPreloadObjects then SortObjectsForLoading.
    void CollectAndSortPreloadObjects(const AssetBundle* bundle, const AssetBundleNameList& dependencies,
        dynamic_array<int32_t>& ids, bool scriptsOnly, bool lockHeld);
    /// For a bundle known only by instance ID: under the read lock, the expansion of its loaded
    /// bundle; otherwise the warning "Asset bundle was already unloaded." and `ids` unchanged.
    void CollectAndSortPreloadObjectsOfBundle(int32_t bundleInstanceID, dynamic_array<int32_t>& ids, bool scriptsOnly);

    /// The registry's lock, for callers that search under it (scene resolution).
    PackedReaderWriterLock& GetLock() { return m_Lock; }

    /// The number of live requests (tests).
    size_t GetAssetRequestCount();

private:
    using RequestSet = std::unordered_set<AssetBundleRequest*, std::hash<AssetBundleRequest*>,
        std::equal_to<AssetBundleRequest*>, stl_allocator<AssetBundleRequest*, kMemSTL>>;
    // Scene keys hash with XXH32 over their bytes and compare byte for byte (case-sensitive).
    using SceneMap = PathHashTable<AssetBundle*>;
    using BundleByID = std::unordered_map<int32_t, AssetBundle*, std::hash<int32_t>, std::equal_to<int32_t>,
        stl_allocator<std::pair<const int32_t, AssetBundle*>, kMemManager>>;

    size_t LowerBoundOfName(const char* name) const;

    LoadedAssetBundleList m_Names;
    // Every registered bundle by instance ID, including one whose name a later bundle took over.
    BundleByID m_Registered;
    RequestSet m_Requests;
    SceneMap m_ScenePaths;
    SceneMap m_SceneNames;
    mutable PackedReaderWriterLock m_Lock;
};

/// The registry; created by the runtime initialisation, destroyed by its clean-up. Any thread.
AssetBundleManager& GetAssetBundleManager();

/// The registry's CollectObjectsOfFinishedRequests, in the form of the unused-asset sweep's
/// `collectAssetBundleKeptObjects` member (UnloadUnusedAssetsServices.h), for whoever installs
/// those services. Main thread.
void CollectObjectsKeptByAssetBundles(dynamic_array<int32_t>& instanceIDs);

/// The scene name of a scene path: its last component without the extension.
core::string GetSceneNameOfPath(const core::string& scenePath);

/// Reads the list, expands it across the bundle's dependencies (scripts first when `scriptsOnly`)
/// and loads every listed object that is not loaded yet. Main thread.
void LoadAssetBundleObjects(const AssetBundle& bundle, dynamic_array<int32_t>& ids, bool scriptsOnly);
