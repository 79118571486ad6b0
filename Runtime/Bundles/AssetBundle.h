#pragma once
// The engine object that describes one loaded asset bundle (class 142 "AssetBundle", a
// NamedObject stored in the first serialized file of the bundle's archive): its named assets
// (the container, asset path → AssetInfo), the objects each asset needs loaded with it (its slice
// of the preload table), the main asset, its own name and the names of the bundles it depends on,
// and whether it carries scenes instead of assets. At run time it also owns the archive reader its
// files are read through and the folder of its converted data, both handed over by the load
// operation and released by UnloadAssetBundle (AssetBundleUnloading.h).
//
// Every transfer ends by rebuilding four lookups: the container by file name without and with its
// extension (by `m_PathFlags`), and, per asset instance ID, its first container entry and its
// class as its serialized file records it (so an asset's preload slice and class are known without
// loading it).
//
// A preload slice that reaches outside the preload table (a malformed or hostile bundle) is
// refused: GetPreloadData answers false for it and AppendPreloadSlice appends nothing.
//
// Threads: transfers run on the thread that loads the object; the lookups only read and must not
// run while a transfer of the same bundle rebuilds them. Asset loads and unloading are main-thread
// operations (AssetBundleAssets.cpp, AssetBundleUnloading.h).
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>

#include "Runtime/Bundles/AssetBundleManager.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Text/ConstantString.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/ObjectReference.h"

class ArchiveReader;
struct TypeRecord;

/// One named entry of a bundle: the asset and its slice of the preload table.
struct AssetInfo
{
    /// First entry of the asset's slice of `m_PreloadTable`.
    int32_t preloadIndex = 0;
    /// Number of entries in the slice.
    int32_t preloadSize = 0;
    /// The asset (instance ID at run time, 0 for none).
    ObjectReference asset;

    static const char* GetTypeString() { return "AssetInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};

/// Orders asset paths by unsigned bytes over the common length, the shorter first on a tie.
struct AssetPathLess
{
    bool operator()(const core::string& a, const core::string& b) const;
};

/// The bundle's container and its name lookups: equal keys keep their insertion order.
using AssetContainer = std::multimap<core::string, AssetInfo, AssetPathLess,
    stl_allocator<std::pair<const core::string, AssetInfo>, kMemSTL>>;
/// A run of container entries (possibly empty).
using AssetContainerRange = std::pair<AssetContainer::const_iterator, AssetContainer::const_iterator>;

class AssetBundle : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(AssetBundle, NamedObject)

public:
    /// Bit 0 of `m_PathFlags`: entries are also found by file name without extension.
    static constexpr int32_t kPathFlagShortNames = 1;
    /// Bit 1 of `m_PathFlags`: entries are also found by file name with extension.
    static constexpr int32_t kPathFlagFileNames = 2;
    /// The class version of the stored layout (versions 1 and 2 are still read).
    static constexpr int32_t kClassVersion = 3;

    /// Empty tables, runtime compatibility 1, path flags 3, no archive reader, hide flags 61.
    AssetBundle(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Frees the tables; leaves the archive reader and the data folder to the unloading.
    ~AssetBundle() override;

    /// The object base's class flag: yes for a bundle.
    bool HasClassFlag() const override { return true; }

    /// "m_Name", "m_PreloadTable", "m_Container", "m_MainAsset", "m_RuntimeCompatibility",
    /// "m_AssetBundleName", "m_Dependencies", "m_IsStreamedSceneAssetBundle", "m_PathFlags"; each
    /// kind ends with RebuildLookups. The type-checked read also reads versions 1 and 2.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Rebuilds the name lookups and the per-instance-ID tables from the container and the path
    /// flags; the classes come from the stored-object manager in one batch.
    void RebuildLookups();

    /// The entries whose key matches `name` ('\' read as '/', ASCII lowered): full keys first,
    /// then, for a name without '/', file names without and then with extension.
    AssetContainerRange GetPathRange(const char* name) const;
    /// Every container entry, in key order.
    AssetContainerRange GetContainerRange() const;
    /// The script API's "Contains": GetPathRange is not empty.
    bool Contains(const char* name) const;
    /// The first asset of the name's range whose object (loaded when needed) is of the class or
    /// derives from it; null when none.
    Object* FindAssetOfType(const char* name, const TypeRecord& type) const;
    /// Prints "- %s\n" per container key, in key order, to the console.
    void PrintContainerNames() const;

    /// Appends the asset's preload slice; false when the asset is no container asset or its slice
    /// lies outside the preload table.
    bool GetPreloadData(int32_t assetInstanceID, dynamic_array<int32_t>& output) const;
    /// True when the instance ID is one of the container's assets.
    bool HasAsset(int32_t assetInstanceID) const;
    /// The stored class of a container asset, or null.
    const TypeRecord* GetAssetType(int32_t assetInstanceID) const;
    /// Appends the preload table's entries [index, index + count); nothing for count <= 0 and
    /// false (nothing appended) for a slice outside the table.
    bool AppendPreloadSlice(int32_t index, int32_t count, dynamic_array<int32_t>& output) const;
    /// Appends the main asset's slice when its ID or its preload size is not 0; the main asset's
    /// instance ID (0 for none).
    int32_t GetMainAssetPreloadData(dynamic_array<int32_t>& output) const;

    // Asset loads (AssetBundleAssets.cpp). Main thread. A type filter is a class: an object passes
    // when its class is the type or derives from it (null: every class). The script bindings map
    // a managed type to its native class before they call.

    /// Of the range: the asset IDs to answer (`assets`), the preload slices of those not loaded
    /// (`notLoaded`, sorted and without duplicates) and of those loaded (`loaded`). Entries whose
    /// stored class cannot be made or does not pass the filter are skipped (script components are
    /// decided after loading); with `stopAtFirst` the collection stops at the first match.
    void CollectPreloadData(AssetContainerRange entries, const TypeRecord* type, bool stopAtFirst,
        dynamic_array<int32_t>& notLoaded, dynamic_array<int32_t>& loaded, dynamic_array<int32_t>& assets) const;
    /// Loads the range's matches: their scripts first, then the assets, then what they need across
    /// dependent bundles; appends the loaded assets that pass the filter.
    void LoadAssetsOfRange(AssetContainerRange entries, const TypeRecord* type, dynamic_array<Object*>& out,
        bool firstOnly) const;
    /// The first matching asset of the name, or null.
    Object* LoadAsset(const char* name, const TypeRecord* type) const;
    /// Every matching asset of the name (an empty name: of the whole container).
    void LoadAssetWithSubAssets(const char* name, const TypeRecord* type, dynamic_array<Object*>& out) const;
    /// The main asset (loaded with what it needs when not loaded), or null.
    Object* GetMainAsset() const;
    /// Appends the container keys (repeats of one key once); nothing for a streamed-scene bundle.
    void GetAllAssetNames(dynamic_array<core::string>& out) const;
    /// Appends every container key of a streamed-scene bundle; nothing for a bundle of assets.
    void GetAllScenePaths(dynamic_array<core::string>& out) const;

    // The serialized fields, read and set directly by the load operation, the registry and tests.
    dynamic_array<ObjectReference> m_PreloadTable{kMemDynamicArray};
    AssetContainer m_Container;
    AssetInfo m_MainAsset;
    uint32_t m_RuntimeCompatibility = 1;
    ConstantString m_AssetBundleName;
    AssetBundleNameList m_Dependencies;
    bool m_IsStreamedSceneAssetBundle = false;
    int32_t m_PathFlags = kPathFlagShortNames | kPathFlagFileNames;

    // Run time: handed over by the load operation (the bundle owns one reference of the reader).
    ArchiveReader* m_ArchiveReader = nullptr;
    /// The folder of the converted data (a cache version or an in-memory folder); empty when the
    /// archive is read where it lies.
    core::string m_DataPath{kMemString};
    /// `m_DataPath` is a cache version folder.
    bool m_DataInCache = false;

private:
    template<class TransferFunction>
    void TransferCurrentLayout(TransferFunction& transfer);
    void ReadVersion1(TypeCheckedReadTransfer& transfer);

    using AssetInfoByID = std::unordered_map<int32_t, const AssetInfo*, std::hash<int32_t>, std::equal_to<int32_t>,
        stl_allocator<std::pair<const int32_t, const AssetInfo*>, kMemSTL>>;
    using AssetTypeByID = std::unordered_map<int32_t, const TypeRecord*, std::hash<int32_t>, std::equal_to<int32_t>,
        stl_allocator<std::pair<const int32_t, const TypeRecord*>, kMemSTL>>;

    AssetContainer m_ShortNameContainer;
    AssetContainer m_FileNameContainer;
    AssetInfoByID m_AssetInfoByInstanceID;
    AssetTypeByID m_AssetTypeByInstanceID;
};
