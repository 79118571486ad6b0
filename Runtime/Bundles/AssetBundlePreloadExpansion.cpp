// The registry's preload expansion: from a list of instance IDs to every object that loading them
// needs, following each owning bundle's dependency names, computed from instance IDs alone before
// anything is read; then the order to read them in.
#include <algorithm>
#include <set>
#include <vector>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleManager.h"
#include "Runtime/Bundles/LoadedObjects.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectLocation.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
// The class ID of a script asset, whose objects are read before everything else.
constexpr int32_t kScriptClassID = 115;

// One ID waiting to be expanded, with the bundle and names to search for its owner.
struct PreloadWorkItem
{
    int32_t instanceID;
    const AssetBundle* bundle;
    const AssetBundleNameList* dependencies;
};

struct LoadOrderEntry
{
    int32_t instanceID;
    int32_t fileIndex;
    int64_t localID;
    bool isScript;
};
} // namespace

void AssetBundleManager::CollectPreloadObjects(const AssetBundle* bundle,
    const AssetBundleNameList& dependencies, dynamic_array<int32_t>& ids, bool lockHeld)
{
    // The bundles met on the way are used again in later searches: the read lock is held for the
    // whole expansion so that none of them can be unregistered and destroyed meanwhile.
    if (!lockHeld)
        m_Lock.LockRead();

    std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemTempAlloc>> visited;
    // An explicit stack instead of recursion: long dependency chains cannot exhaust the thread's
    // stack, and every ID enters it at most once, so cycles between bundles end.
    std::vector<PreloadWorkItem, stl_allocator<PreloadWorkItem, kMemTempAlloc>> stack;
    auto seed = [&](const dynamic_array<int32_t>& list, const AssetBundle* owner,
                    const AssetBundleNameList* names) {
        for (int32_t id : list)
        {
            if (!visited.insert(id).second)
                continue;
            if (id != 0 && FindLoadedObject(id) == nullptr)
                stack.push_back(PreloadWorkItem{id, owner, names});
        }
    };
    seed(ids, bundle, &dependencies);

    dynamic_array<int32_t> preload(kMemTempAlloc);
    while (!stack.empty())
    {
        const PreloadWorkItem item = stack.back();
        stack.pop_back();
        const AssetBundle* owner = nullptr;
        if (item.bundle != nullptr && item.bundle->HasAsset(item.instanceID))
            owner = item.bundle;
        else if (item.dependencies != nullptr)
        {
            for (const ConstantString& name : *item.dependencies)
            {
                const AssetBundle* candidate = FindBundleByName(name.c_str());
                if (candidate != nullptr && candidate->HasAsset(item.instanceID))
                {
                    owner = candidate;
                    break;
                }
            }
        }
        if (owner == nullptr)
            continue;
        preload.clear();
        owner->GetPreloadData(item.instanceID, preload);
        seed(preload, owner, &owner->m_Dependencies);
    }

    if (!lockHeld)
        m_Lock.UnlockRead();

    ids.resize_uninitialized(visited.size());
    size_t at = 0;
    for (int32_t id : visited)
        ids[at++] = id;
}

void AssetBundleManager::SortObjectsForLoading(dynamic_array<int32_t>& ids, bool scriptsOnly)
{
    if (ids.empty())
        return;
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    dynamic_array<StoredObjectLocation> locations(kMemTempAlloc);
    if (StoredObjectManager* manager = GetStoredObjectManager())
        manager->GetStoredTypesOfInstanceIDs(ids, types, &locations);

    dynamic_array<LoadOrderEntry> entries(kMemTempAlloc);
    entries.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
    {
        const TypeRecord* type = i < types.size() ? types[i] : nullptr;
        const bool isScript = type != nullptr && type->persistentTypeID == kScriptClassID;
        if (scriptsOnly && !isScript)
            continue;
        LoadOrderEntry entry{ids[i], -1, 0, isScript};
        if (i < locations.size())
        {
            entry.fileIndex = locations[i].serializedFileIndex;
            entry.localID = locations[i].localID;
        }
        entries.push_back(entry);
    }
    // IDs are distinct, so the last key makes the order total (objects of no file tie otherwise).
    std::sort(entries.begin(), entries.end(), [](const LoadOrderEntry& a, const LoadOrderEntry& b) {
        if (a.isScript != b.isScript)
            return a.isScript;
        if (a.fileIndex != b.fileIndex)
            return a.fileIndex < b.fileIndex;
        if (a.localID != b.localID)
            return a.localID < b.localID;
        return a.instanceID < b.instanceID;
    });
    ids.resize_uninitialized(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        ids[i] = entries[i].instanceID;
}

void AssetBundleManager::CollectAndSortPreloadObjects(const AssetBundle* bundle,
    const AssetBundleNameList& dependencies, dynamic_array<int32_t>& ids, bool scriptsOnly, bool lockHeld)
{
    CollectPreloadObjects(bundle, dependencies, ids, lockHeld);
    SortObjectsForLoading(ids, scriptsOnly);
}

void AssetBundleManager::CollectAndSortPreloadObjectsOfBundle(int32_t bundleInstanceID, dynamic_array<int32_t>& ids,
    bool scriptsOnly)
{
    bool found = false;
    {
        // The whole expansion under one read lock: a registered bundle cannot be unloaded meanwhile.
        // Unloading unregisters before it destroys, so the bundle is taken from the registry, never
        // from the object registry, where one being destroyed would still be found.
        PackedReadLock lock(m_Lock);
        const AssetBundle* bundle = bundleInstanceID != 0 ? FindRegisteredBundle(bundleInstanceID) : nullptr;
        if (bundle != nullptr)
        {
            found = true;
            CollectAndSortPreloadObjects(bundle, bundle->m_Dependencies, ids, scriptsOnly, true);
        }
    }
    // Reported outside the lock: a log listener may call back into bundles.
    if (!found)
        ReportWarning("Asset bundle was already unloaded.");
}

void LoadAssetBundleObjects(const AssetBundle& bundle, dynamic_array<int32_t>& ids, bool scriptsOnly)
{
    GetAssetBundleManager().CollectAndSortPreloadObjects(&bundle, bundle.m_Dependencies, ids, scriptsOnly, false);
    LoadObjectsNotLoaded(ids);
}
