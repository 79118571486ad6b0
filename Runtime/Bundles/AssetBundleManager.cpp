/*
 * Keeps the tables of loaded bundles, by instance ID, by name, by scene path and by scene name,
 * and the asset requests in progress or finished. The tables hold plain pointers, so a bundle that
 * entered through RegisterAssetBundle must leave through UnregisterAssetBundle before it is
 * destroyed. Changes take the write lock; the Find methods take no lock, so their callers must
 * keep registration from running at the same time. Finished requests also supply the instance IDs
 * that CollectObjectsKeptByAssetBundles passes on.
 */
#include "Runtime/Bundles/AssetBundleManager.h"

#include <cstring>
#include <new>
#include <set>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleRequest.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
AssetBundleManager* s_AssetBundleManager = nullptr;

void CreateAssetBundleManager(void*)
{
    // GetAssetBundleManager may already have made the manager on first use; replacing it would
    // lose its tables.
    if (s_AssetBundleManager != nullptr)
        return;
    void* block = AllocateMemory(sizeof(AssetBundleManager), 16, kMemManager, kAllocateOptionNone);
    s_AssetBundleManager = new (block) AssetBundleManager();
}

void DestroyAssetBundleManager(void*)
{
    if (s_AssetBundleManager == nullptr)
        return;
    // The manager was built by placement new in allocated memory, so the destructor call and the
    // freeing are two separate steps.
    s_AssetBundleManager->~AssetBundleManager();
    FreeMemory(s_AssetBundleManager, kMemManager);
    s_AssetBundleManager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_AssetBundleManagerRegistration(&CreateAssetBundleManager,
    &DestroyAssetBundleManager);

// The scene paths of a bundle: its container keys when it carries scenes, none otherwise.
dynamic_array<core::string> ScenePathsOf(const AssetBundle& bundle)
{
    dynamic_array<core::string> paths(kMemTempAlloc);
    bundle.GetAllScenePaths(paths);
    return paths;
}
} // namespace

AssetBundleManager& GetAssetBundleManager()
{
    // Runtime initialisation makes it; a caller before that (a test without the engine core) gets
    // it made on first use.
    if (s_AssetBundleManager == nullptr)
        CreateAssetBundleManager(nullptr);
    return *s_AssetBundleManager;
}

void CollectObjectsKeptByAssetBundles(dynamic_array<int32_t>& instanceIDs)
{
    GetAssetBundleManager().CollectObjectsOfFinishedRequests(instanceIDs);
}

core::string GetSceneNameOfPath(const core::string& scenePath)
{
    // For example, "Assets/Maps/Town.scene" becomes "Town.scene" and then "Town".
    return DeletePathNameExtension(GetLastPathNameComponent(scenePath));
}

AssetBundleManager::AssetBundleManager() = default;

AssetBundleManager::~AssetBundleManager() = default;

// Binary search over m_Names, which is kept sorted by strcmp. Returns the first index whose name
// is not less than the given one, or the size when all are less: with names "a" and "c", "b" gives
// 1 and "d" gives 2. The index is an insertion point as well, so callers must compare the name
// found there before taking it as a match.
size_t AssetBundleManager::LowerBoundOfName(const char* name) const
{
    size_t low = 0;
    size_t high = m_Names.size();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (std::strcmp(m_Names[middle].name.c_str(), name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void AssetBundleManager::RegisterAssetBundle(AssetBundle& bundle)
{
    const dynamic_array<core::string> scenePaths = ScenePathsOf(bundle);
    // Warnings are reported once the lock is released: a log listener may call back into bundles.
    dynamic_array<core::string> warnings(kMemTempAlloc);
    {
        PackedWriteLock lock(m_Lock);
        m_Registered[bundle.GetInstanceID()] = &bundle;
        // Scene bundles stay out of the name table, so FindBundleByName and GetLoadedAssetBundles
        // do not return them.
        if (!bundle.m_IsStreamedSceneAssetBundle)
        {
            const char* name = bundle.m_AssetBundleName.c_str();
            const size_t at = LowerBoundOfName(name);
            if (at == m_Names.size() || std::strcmp(m_Names[at].name.c_str(), name) != 0)
            {
                LoadedAssetBundle entry;
                entry.name.Assign(bundle.m_AssetBundleName);
                // Inserting at the lower bound keeps the table sorted for the next search.
                m_Names.insert(m_Names.begin() + ptrdiff_t(at), entry);
            }
            // A later bundle of the same name replaces the earlier one without a message.
            m_Names[at].bundle = &bundle;
        }
        for (const core::string& path : scenePaths)
        {
            // A path that is already taken skips the scene-name table too, and leads to a warning
            // that names the bundle holding it.
            if (m_ScenePaths.Insert(path, &bundle))
            {
                // A scene name already taken keeps its first bundle, silently.
                m_SceneNames.Insert(GetSceneNameOfPath(path), &bundle);
                continue;
            }
            AssetBundle* const* holder = m_ScenePaths.Find(path);
            warnings.push_back(FormatString(
                "Scene '%s' from AssetBundle '%s' is already registered with another AssetBundle '%s'.", path.c_str(),
                bundle.GetName(), holder != nullptr && *holder != nullptr ? (*holder)->GetName() : ""));
        }
    }
    for (const core::string& warning : warnings)
        ReportWarning(warning.c_str());
}

void AssetBundleManager::UnregisterAssetBundle(AssetBundle* bundle)
{
    if (bundle == nullptr)
        return;
    // Names and paths are read from the bundle itself, so it must still be intact and carry the
    // values it was registered with; entries under other values would not be found.
    const dynamic_array<core::string> scenePaths = ScenePathsOf(*bundle);
    PackedWriteLock lock(m_Lock);
    const auto registered = m_Registered.find(bundle->GetInstanceID());
    // The pointer is compared as well as the ID, so an entry that now belongs to another bundle
    // stays.
    if (registered != m_Registered.end() && registered->second == bundle)
        m_Registered.erase(registered);
    if (!bundle->m_IsStreamedSceneAssetBundle)
    {
        const char* name = bundle->m_AssetBundleName.c_str();
        const size_t at = LowerBoundOfName(name);
        // The name's entry goes whichever bundle it points to.
        if (at < m_Names.size() && std::strcmp(m_Names[at].name.c_str(), name) == 0)
        {
            m_Names.erase(m_Names.begin() + at);
        }
    }
    for (const core::string& path : scenePaths)
    {
        AssetBundle** holder = m_ScenePaths.Find(path);
        // A path refused at registration still belongs to the earlier bundle and must survive this
        // one's removal.
        if (holder != nullptr && *holder == bundle)
            m_ScenePaths.Erase(path);
        // The name's holder is tested separately, as it can differ from the path's: "A/Town.scene"
        // and "B/Town.scene" are two paths but share the name "Town".
        const core::string sceneName = GetSceneNameOfPath(path);
        holder = m_SceneNames.Find(sceneName);
        if (holder != nullptr && *holder == bundle)
            m_SceneNames.Erase(sceneName);
    }
}

void AssetBundleManager::GetLoadedAssetBundles(LoadedAssetBundleList& out)
{
    PackedWriteLock lock(m_Lock);
    // The caller gets a copy it can walk without the lock, but the bundle pointers in it stay
    // valid only as long as the bundles do.
    out = m_Names;
}

AssetBundle* AssetBundleManager::FindRegisteredBundle(int32_t instanceID) const
{
    const auto found = m_Registered.find(instanceID);
    return found != m_Registered.end() ? found->second : nullptr;
}

AssetBundle* AssetBundleManager::FindBundleByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    const size_t at = LowerBoundOfName(name);
    if (at < m_Names.size() && std::strcmp(m_Names[at].name.c_str(), name) == 0)
        return m_Names[at].bundle;
    return nullptr;
}

AssetBundle* AssetBundleManager::FindBundleByScenePath(const core::string& scenePath)
{
    AssetBundle** found = m_ScenePaths.Find(scenePath);
    return found != nullptr ? *found : nullptr;
}

AssetBundle* AssetBundleManager::FindBundleBySceneName(const core::string& sceneName)
{
    AssetBundle** found = m_SceneNames.Find(sceneName);
    return found != nullptr ? *found : nullptr;
}

void AssetBundleManager::AddAssetRequest(AssetBundleRequest* request)
{
    if (request == nullptr)
        return;
    PackedWriteLock lock(m_Lock);
    // A request must be removed before it is destroyed, since CollectObjectsOfFinishedRequests
    // calls into the stored pointers.
    m_Requests.insert(request);
}

void AssetBundleManager::RemoveAssetRequest(AssetBundleRequest* request)
{
    if (request == nullptr)
        return;
    PackedWriteLock lock(m_Lock);
    m_Requests.erase(request);
}

size_t AssetBundleManager::GetAssetRequestCount()
{
    PackedReadLock lock(m_Lock);
    return m_Requests.size();
}

void AssetBundleManager::CollectObjectsOfFinishedRequests(dynamic_array<int32_t>& out)
{
    PackedReadLock lock(m_Lock);
    if (m_Requests.empty())
        return;
    // The set drops IDs that occur in several requests or in both lists of one request, and yields
    // ascending order: lists 7, 3 and 3, 9 append 3, 7, 9.
    std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemTempAlloc>> ids;
    for (AssetBundleRequest* request : m_Requests)
    {
        // A request still running contributes nothing; its IDs appear from the first call after it
        // is done.
        if (!request->IsDone())
            continue;
        ids.insert(request->GetPreloadIDs().begin(), request->GetPreloadIDs().end());
        ids.insert(request->GetLoadedPreloadIDs().begin(), request->GetLoadedPreloadIDs().end());
    }
    // Appended to the caller's list, whose earlier contents are kept.
    for (int32_t id : ids)
        out.push_back(id);
}
