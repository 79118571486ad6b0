/*
 * The request keeps instance IDs rather than object pointers from construction until its results
 * are asked for. The constructor fills the ID lists and queues the request, Perform expands the
 * preload lists and hands one to the base class, and GetLoadedAssets turns the asset IDs into
 * objects, filtering by type once more on the objects themselves.
 */
#include "Runtime/Bundles/AssetBundleRequest.h"

#include <new>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleManager.h"
#include "Runtime/Bundles/LoadedObjects.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Player/Loading/PreloadManager.h"

AssetBundleRequest::AssetBundleRequest(MemLabelIdentifier label, AssetBundle* bundle, const char* assetName,
    const TypeRecord* type, bool withSubAssets)
    : LoadObjectsOperation(label)
    , m_Type(type)
{
    if (bundle != nullptr)
    {
        m_BundleID = bundle->GetInstanceID();
        m_BundleName.Assign(bundle->m_AssetBundleName);
    }
    m_RequestedName = assetName != nullptr ? assetName : "";
    SetAssetName(m_RequestedName.c_str());
    GetAssetBundleManager().AddAssetRequest(this);

    // The bundle is looked up again by its ID: a caller may hold a pointer to one already unloaded.
    const TypeRecord* bundleType = AssetBundle::GetClassTypeRecord();
    // A null bundle leaves m_BundleID at 0, which skips the lookup and ends in the warning branch.
    Object* found = m_BundleID != 0 ? FindLoadedObject(m_BundleID) : nullptr;
    // The class test guards the static_cast below, since the lookup by ID returns a plain Object.
    if (found != nullptr && bundleType != nullptr && bundleType->HasRuntimeIndex() && found->IsDerivedFrom(*bundleType))
    {
        const auto* loaded = static_cast<const AssetBundle*>(found);
        const AssetContainerRange entries =
            m_RequestedName.empty() ? loaded->GetContainerRange() : loaded->GetPathRange(m_RequestedName.c_str());
        loaded->CollectPreloadData(entries, m_Type, !withSubAssets, m_PreloadIDs, m_LoadedPreloadIDs, m_AssetIDs);
    }
    else
    {
        ReportWarning(FormatString("AssetBundleRequest won't complete. Asset bundle %s was already unloaded.",
            m_BundleName.c_str()).c_str());
    }
    // Queued last, because from here the preload thread may run Perform, which changes the preload
    // lists filled above. The warning branch comes here too, so that request also completes.
    GetPreloadManager().AddToQueue(this);
}

AssetBundleRequest::~AssetBundleRequest()
{
    // Pairs with AddAssetRequest in the constructor, so the manager is not left with a destroyed
    // request.
    GetAssetBundleManager().RemoveAssetRequest(this);
}

void AssetBundleRequest::ExpandPreloadLists()
{
    AssetBundleManager& manager = GetAssetBundleManager();
    manager.CollectAndSortPreloadObjectsOfBundle(m_BundleID, m_PreloadIDs, false);
    manager.CollectAndSortPreloadObjectsOfBundle(m_BundleID, m_LoadedPreloadIDs, false);
}

void AssetBundleRequest::Perform()
{
    ExpandPreloadLists();
    dynamic_array<int32_t>& load = GetInstanceIDs();
    // The base class loads what its own ID list holds. The assignment has to follow the expansion,
    // or the objects added by it would not be loaded.
    load = m_PreloadIDs;
    LoadObjectsOperation::Perform();
}

void AssetBundleRequest::GetLoadedAssets(dynamic_array<Object*>& out, bool firstOnly)
{
    out.clear();
    if (!IsDone())
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    for (int32_t id : m_AssetIDs)
    {
        Object* object = FindOrLoadObject(id);
        // IDs that yield no object are skipped, so positions in `out` need not match m_AssetIDs:
        // of three IDs with the second missing, the third lands at index 1.
        if (object == nullptr)
            continue;
        // A null type accepts any object, while a type without a runtime index matches none.
        if (m_Type != nullptr && (!m_Type->HasRuntimeIndex() || !object->IsDerivedFrom(*m_Type)))
            continue;
        out.push_back(object);
        if (firstOnly)
            break;
    }
}

Object* AssetBundleRequest::GetAsset()
{
    dynamic_array<Object*> found(kMemTempAlloc);
    GetLoadedAssets(found, true);
    return found.empty() ? nullptr : found[0];
}

AssetBundleRequest* LoadAssetAsyncCommon(AssetBundle* bundle, const char* assetName, const TypeRecord* type,
    bool withSubAssets)
{
    // The block is allocated under the same label that the constructor receives.
    void* block = AllocateMemory(sizeof(AssetBundleRequest), alignof(AssetBundleRequest), kMemFile, kAllocateOptionNone);
    return new (block) AssetBundleRequest(kMemFile, bundle, assetName, type, withSubAssets);
}
