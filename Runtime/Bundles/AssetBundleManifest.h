#pragma once
// The description of a set of bundles built together (class 290 "AssetBundleManifest", a
// NamedObject a game ships in a bundle of its own): every bundle's name, which have variants, and
// each bundle's content hash and direct dependencies, bundles being small integer indices.
//
// The stored tables come from a file and are not trusted: the name and info tables are checked
// to be strictly ascending by index before any binary search (an unordered table is searched
// linearly instead, so a malformed manifest answers what it holds and never reads outside its
// tables), and the walk of all dependencies is iterative with a visited set, so cycles and deep
// chains end.
//
// Every list answer is emptied first and sorted by unsigned bytes. Main thread.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Text/ConstantString.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"

/// Bundle indices in stored order, stored as a "set" of "int".
struct AssetBundleIndexSet : std::vector<int32_t, stl_allocator<int32_t, kMemDynamicArray>>
{
};

/// One bundle's hash and direct dependencies (indices, in stored order).
struct AssetBundleInfo
{
    Hash128 hash;
    AssetBundleIndexSet dependencies;

    static const char* GetTypeString() { return "AssetBundleInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// The info table in stored order, stored as a "map" of "int" to "AssetBundleInfo".
struct AssetBundleInfoTable
    : std::vector<std::pair<int32_t, AssetBundleInfo>, stl_allocator<std::pair<int32_t, AssetBundleInfo>, kMemDynamicArray>>
{
};

class AssetBundleManifest : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(AssetBundleManifest, NamedObject)

public:
    /// Empty tables, hide flags 61.
    AssetBundleManifest(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AssetBundleManifest() override;

    /// "m_Name", "AssetBundleNames" (map int → string), "AssetBundlesWithVariant" (set of int),
    /// "AssetBundleInfos" (map int → AssetBundleInfo).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The index of a name (ASCII lowered, '\' read as '/'; exact bytes), or -1.
    int32_t FindBundleIndex(const char* name) const;
    /// The name of an index; an index without a name gets an empty one entered (listed later).
    const char* GetNameOfIndex(int32_t index);

    void GetAllAssetBundles(dynamic_array<core::string>& out) const;
    void GetAllAssetBundlesWithVariant(dynamic_array<core::string>& out);
    /// The hash of a bundle; unknown names warn "AssetBundle with name \"%s\" doesn't exist in the
    /// AssetBundleManifest." and answer the zero hash.
    Hash128 GetAssetBundleHash(const char* name) const;
    void GetDirectDependencies(const char* name, dynamic_array<core::string>& out);
    /// Every bundle reachable through dependencies, once each, the bundle itself left out.
    void GetAllDependencies(const char* name, dynamic_array<core::string>& out);

    // The tables, in stored order (expected ascending by index).
    std::vector<std::pair<int32_t, ConstantString>, stl_allocator<std::pair<int32_t, ConstantString>, kMemDynamicArray>>
        m_Names;
    AssetBundleIndexSet m_Variants;
    AssetBundleInfoTable m_Infos;

private:
    const AssetBundleInfo* FindInfo(int32_t index) const;
    void ValidateTables() const;

    // Whether each table is strictly ascending by index (checked once after every transfer and
    // after an insertion), so that binary search may be used.
    mutable bool m_NamesSorted = true;
    mutable bool m_InfosSorted = true;
};
