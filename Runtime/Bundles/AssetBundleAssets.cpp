// AssetBundle's asset loads: which entries a load takes, and the synchronous loads themselves. Every
// load knows the objects to read by instance ID before it reads any: script objects first, then
// the requested assets, then everything they need across dependent bundles.
#include <algorithm>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleManager.h"
#include "Runtime/Bundles/LoadedObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
// The class ID of script components, whose managed class is decided by their script after loading.
constexpr int32_t kScriptComponentClassID = 114;

// Checked on the loaded object, after the stored type has already narrowed the candidates. A null
// type lets every object through, while a type without a runtime index matches nothing.
bool PassesTypeFilter(const Object& object, const TypeRecord* type)
{
    return type == nullptr || (type->HasRuntimeIndex() && object.IsDerivedFrom(*type));
}

bool StoredTypeMatches(const TypeRecord& stored, const TypeRecord* type)
{
    return type == nullptr || (type->HasRuntimeIndex() && stored.HasRuntimeIndex() && stored.IsDerivedFrom(*type));
}
} // namespace

// Works from the types stored in the bundle, so no object is read here. An entry's preload slice
// goes to loaded or notLoaded depending on whether the asset itself already exists. Entries with
// an unknown or non-creatable type are skipped.
void AssetBundle::CollectPreloadData(AssetContainerRange entries, const TypeRecord* type, bool stopAtFirst,
    dynamic_array<int32_t>& notLoaded, dynamic_array<int32_t>& loaded, dynamic_array<int32_t>& assets) const
{
    for (auto entry = entries.first; entry != entries.second; ++entry)
    {
        const AssetInfo& info = entry->second;
        const TypeRecord* storedType = GetAssetType(info.asset.m_InstanceID);
        if (storedType == nullptr || !IsCreatableType(storedType))
            continue;
        const bool matches = StoredTypeMatches(*storedType, type);
        // A script component's stored type cannot show which managed class it will have, so it
        // stays a candidate even on a mismatch. PassesTypeFilter decides once it is loaded.
        if (!matches && storedType->persistentTypeID != kScriptComponentClassID)
            continue;
        assets.push_back(info.asset.m_InstanceID);
        dynamic_array<int32_t>& slices = FindLoadedObject(info.asset.m_InstanceID) != nullptr ? loaded : notLoaded;
        AppendPreloadSlice(info.preloadIndex, info.preloadSize, slices);
        // An undecided script component does not end the search, so even with stopAtFirst assets
        // can hold several IDs: those candidates, then the first sure match.
        if (matches && stopAtFirst)
            break;
    }
    // Assets can share dependencies, and std::unique removes only neighbouring duplicates, hence
    // the sort: 7, 3, 7 becomes 3, 7, 7 and then 3, 7.
    std::sort(notLoaded.begin(), notLoaded.end());
    notLoaded.resize_uninitialized(size_t(std::unique(notLoaded.begin(), notLoaded.end()) - notLoaded.begin()));
}

void AssetBundle::LoadAssetsOfRange(AssetContainerRange entries, const TypeRecord* type, dynamic_array<Object*>& out,
    bool firstOnly) const
{
    dynamic_array<int32_t> assets(kMemTempAlloc);
    dynamic_array<int32_t> pending(kMemTempAlloc);
    dynamic_array<int32_t> loaded(kMemTempAlloc);
    CollectPreloadData(entries, type, firstOnly, pending, loaded, assets);

    // The script pass gets a copy, so pending still holds the full list for the last pass.
    dynamic_array<int32_t> scripts(pending, kMemTempAlloc);
    LoadAssetBundleObjects(*this, scripts, true);
    LoadObjectsNotLoaded(assets);
    dynamic_array<int32_t> rest(pending, kMemTempAlloc);
    LoadAssetBundleObjects(*this, rest, false);

    // Results keep the container's order. An ID that yields no object, or one of the wrong type,
    // is dropped without failing the rest.
    for (int32_t id : assets)
    {
        Object* object = FindOrLoadObject(id);
        if (object != nullptr && PassesTypeFilter(*object, type))
            out.push_back(object);
    }
}

Object* AssetBundle::LoadAsset(const char* name, const TypeRecord* type) const
{
    dynamic_array<Object*> found(kMemTempAlloc);
    // The flag limits the candidates, not the results, so found may hold more than one object and
    // the first in container order wins.
    LoadAssetsOfRange(GetPathRange(name), type, found, true);
    return found.empty() ? nullptr : found[0];
}

void AssetBundle::LoadAssetWithSubAssets(const char* name, const TypeRecord* type, dynamic_array<Object*>& out) const
{
    // A null or empty name widens the load to the whole container.
    const bool whole = name == nullptr || name[0] == '\0';
    LoadAssetsOfRange(whole ? GetContainerRange() : GetPathRange(name), type, out, false);
}

// Follows the same order as LoadAssetsOfRange: scripts, the asset, then the rest of its preload
// list. A main asset already in memory skips all of it.
Object* AssetBundle::GetMainAsset() const
{
    const int32_t id = m_MainAsset.asset.m_InstanceID;
    if (Object* object = FindLoadedObject(id))
        return object;
    dynamic_array<int32_t> preload(kMemTempAlloc);
    GetMainAssetPreloadData(preload);
    dynamic_array<int32_t> scripts(preload, kMemTempAlloc);
    LoadAssetBundleObjects(*this, scripts, true);
    // ID 0 means there is no main asset to load, and the script pass may already have brought this
    // one in.
    if (id != 0 && FindLoadedObject(id) == nullptr)
        LoadObjectForInstanceID(id);
    LoadAssetBundleObjects(*this, preload, false);
    return FindOrLoadObject(id);
}

void AssetBundle::GetAllAssetNames(dynamic_array<core::string>& out) const
{
    if (m_IsStreamedSceneAssetBundle)
        return;
    // Points at a key inside m_Container, so no string is copied for the comparison. Only
    // neighbours are compared, which relies on equal paths being adjacent.
    const core::string* last = nullptr;
    for (const auto& entry : m_Container)
    {
        // An asset and its sub-assets share one path: listed once.
        if (last != nullptr && *last == entry.first)
            continue;
        out.push_back(entry.first);
        last = &entry.first;
    }
}

void AssetBundle::GetAllScenePaths(dynamic_array<core::string>& out) const
{
    if (!m_IsStreamedSceneAssetBundle)
        return;
    for (const auto& entry : m_Container)
        out.push_back(entry.first);
}
