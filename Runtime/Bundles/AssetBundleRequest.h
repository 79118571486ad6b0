#pragma once
// An asynchronous load of assets from a loaded bundle ("LoadAssetAsync" and
// "LoadAssetWithSubAssetsAsync"). Made on the main thread, where it picks the container entries
// that match the name and type (by the class each asset's file records, so nothing is loaded just
// to be filtered out) and notes their preload slices; the preload thread expands those lists
// across the bundle's dependencies and loads them; the main thread integrates them. While alive it
// is registered with the bundle registry, so once done the objects it lists survive the sweeps
// that unload unreferenced assets.
//
// Threads: construction and the result queries on the main thread; Perform on the preload thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/ConstantString.h"
#include "Runtime/Player/Loading/LoadObjectsOperation.h"

class AssetBundle;
class Object;
struct TypeRecord;

class AssetBundleRequest : public LoadObjectsOperation
{
public:
    /// Registers the request, collects what to load from the bundle (the whole container for an
    /// empty name; only the first match unless `withSubAssets`) and queues it at the preload
    /// manager. A null or unloaded bundle warns "AssetBundleRequest won't complete. Asset bundle %s
    /// was already unloaded." and the request completes with nothing. `type` null: any class.
    AssetBundleRequest(MemLabelIdentifier label, AssetBundle* bundle, const char* assetName, const TypeRecord* type,
        bool withSubAssets);
    /// Unregisters the request.
    ~AssetBundleRequest() override;

    /// Expands both preload lists across the bundle's dependencies, then loads the pending one.
    /// Preload thread.
    void Perform() override;
    /// The first half of Perform. Preload thread.
    void ExpandPreloadLists();

    /// The matching loaded assets (completing every queued operation first when not done). Main thread.
    void GetLoadedAssets(dynamic_array<Object*>& out, bool firstOnly);
    void GetAllAssets(dynamic_array<Object*>& out) { GetLoadedAssets(out, false); }
    /// The first matching asset, or null. Main thread.
    Object* GetAsset();

    const dynamic_array<int32_t>& GetAssetIDs() const { return m_AssetIDs; }
    const dynamic_array<int32_t>& GetPreloadIDs() const { return m_PreloadIDs; }
    const dynamic_array<int32_t>& GetLoadedPreloadIDs() const { return m_LoadedPreloadIDs; }
    int32_t GetBundleInstanceID() const { return m_BundleID; }

private:
    int32_t m_BundleID = 0;
    ConstantString m_BundleName;
    core::string m_RequestedName{kMemString};
    const TypeRecord* m_Type = nullptr;
    dynamic_array<int32_t> m_AssetIDs{kMemDynamicArray};
    dynamic_array<int32_t> m_PreloadIDs{kMemThread};
    dynamic_array<int32_t> m_LoadedPreloadIDs{kMemDynamicArray};
};

/// Makes and queues a request under the label "File"; the caller holds the creation reference.
AssetBundleRequest* LoadAssetAsyncCommon(AssetBundle* bundle, const char* assetName, const TypeRecord* type,
    bool withSubAssets);
