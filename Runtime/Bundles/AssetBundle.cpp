/*
 * Moves a bundle's tables through the transfers and answers name and instance ID queries from
 * them. Each transfer ends in RebuildLookups, which derives the name and ID tables from the
 * container and the path flags. Name queries pass through GetPathRange and preload queries through
 * AppendPreloadSlice. The ID table points into the container's own entries, so whoever changes the
 * container must rebuild before the next query.
 */
#include "Runtime/Bundles/AssetBundle.h"

#include <cstring>
#include <type_traits>

#include "Runtime/Bundles/LoadedObjects.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(AssetBundle, 142)

namespace
{
// The hide flags a bundle object is made with: not shown, not saved, not editable.
constexpr uint32_t kAssetBundleHideFlags = 61;

// The query form of a name: '\' read as '/', ASCII letters lowered (nothing else changes).
core::string NormalizeAssetBundleQuery(const char* name)
{
    // A null name becomes the empty string. The copy is lowered in place, so the caller's text
    // stays untouched.
    core::string copy(name != nullptr ? name : "", kMemTempAlloc);
    for (size_t i = 0; i < copy.size(); ++i)
    {
        char& c = copy[i];
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return copy;
}

AssetContainerRange EmptyRange(const AssetContainer& container)
{
    return {container.end(), container.end()};
}
} // namespace

bool AssetPathLess::operator()(const core::string& a, const core::string& b) const
{
    // "ab" against "abc": the two common bytes tie, then 2 < 3 puts "ab" first. Without the length
    // test the two would count as equal keys and fall into one range.
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    const int order = common != 0 ? std::memcmp(a.data(), b.data(), common) : 0;
    if (order != 0)
        return order < 0;
    return a.size() < b.size();
}

AssetBundle::AssetBundle(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
    SetHideFlags(kAssetBundleHideFlags);
}

AssetBundle::~AssetBundle()
{
}

void AssetBundle::ReadVersion1(TypeCheckedReadTransfer& transfer)
{
    // The first layout named each asset by a bare reference: no preload slices.
    std::multimap<core::string, ObjectReference, AssetPathLess> container;
    ObjectReference mainAsset;
    transfer.Transfer(container, "m_Container");
    transfer.Transfer(mainAsset, "m_MainAsset");
    m_Container.clear();
    for (const auto& [key, reference] : container)
    {
        // The slice stays 0, 0, so GetPreloadData succeeds for these assets and appends nothing.
        AssetInfo info;
        info.asset = reference;
        // The key is copied under the string label because the container outlives this read.
        m_Container.emplace(core::string(key.c_str(), kMemString), info);
    }
    m_MainAsset = AssetInfo();
    m_MainAsset.asset = mainAsset;
}

template<class TransferFunction>
void AssetBundle::TransferCurrentLayout(TransferFunction& transfer)
{
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
    {
        // Version 2 predates the compatibility value: it stays 0, so checks refuse the bundle.
        if (!transfer.IsVersion(2))
            transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
    }
    else
    {
        transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
    }

    // The names are held as constant strings; the stored form is "string" and "vector" of "string".
    core::string name(m_AssetBundleName.c_str(), kMemString);
    // The local string carries the value both ways: filled from the member for a write, copied
    // back into it below after a read.
    transfer.Transfer(name, "m_AssetBundleName");
    dynamic_array<core::string> dependencies(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
    {
        for (const ConstantString& dependency : m_Dependencies)
            dependencies.push_back(core::string(dependency.c_str(), kMemString));
    }
    transfer.Transfer(dependencies, "m_Dependencies");
    if constexpr (TransferFunction::kIsReading)
    {
        m_AssetBundleName.AssignText(name.c_str(), kMemString);
        // DidReadLastField speaks of the latest Transfer call, so no other field may be
        // transferred between "m_Dependencies" and this test. When the field was absent, the list
        // the bundle already holds is kept.
        bool stored = true;
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
            stored = transfer.DidReadLastField();
        if (stored)
        {
            m_Dependencies.clear();
            for (const core::string& dependency : dependencies)
                m_Dependencies.emplace_back(dependency.c_str());
        }
    }
    transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
    // The bool before this takes one byte; aligning puts the 32-bit path flags back on their
    // boundary.
    transfer.Align();
    transfer.Transfer(m_PathFlags, "m_PathFlags");
}

template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kClassVersion);
    // Defaults go in before the fields are read, because the version 1 layout stores neither
    // value. RebuildLookups then sees both path flags set and indexes such a bundle by both kinds
    // of file name.
    if constexpr (TransferFunction::kIsReading)
    {
        m_RuntimeCompatibility = 0;
        m_PathFlags = kPathFlagShortNames | kPathFlagFileNames;
    }
    bool readOldLayout = false;
    if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
        readOldLayout = transfer.IsVersion(1);
    // Chosen at compile time: ReadVersion1 accepts only the type-checked reader, so the call must
    // not be instantiated for other transfers.
    if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
    {
        if (readOldLayout)
            ReadVersion1(transfer);
        else
            TransferCurrentLayout(transfer);
    }
    else
    {
        TransferCurrentLayout(transfer);
    }
    RebuildLookups();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AssetBundle)

void AssetBundle::RebuildLookups()
{
    m_ShortNameContainer.clear();
    m_FileNameContainer.clear();
    m_AssetInfoByInstanceID.clear();
    m_AssetTypeByInstanceID.clear();
    m_AssetInfoByInstanceID.reserve(32);
    m_AssetTypeByInstanceID.reserve(32);

    // Filled in container order, so that position i here and in the batch's answer mean the same
    // asset.
    dynamic_array<int32_t> assetIDs(kMemTempAlloc);
    assetIDs.reserve(m_Container.size());
    for (const auto& [key, info] : m_Container)
    {
        assetIDs.push_back(info.asset.m_InstanceID);
        if ((m_PathFlags & (kPathFlagShortNames | kPathFlagFileNames)) != 0)
        {
            // With both flags set, the key "assets/ui/icon.png" is also found as "icon" and as
            // "icon.png".
            const core::string fileName = GetLastPathNameComponent(key);
            if ((m_PathFlags & kPathFlagShortNames) != 0)
                m_ShortNameContainer.emplace(DeletePathNameExtension(fileName), info);
            if ((m_PathFlags & kPathFlagFileNames) != 0)
                m_FileNameContainer.emplace(fileName, info);
        }
        // emplace keeps an existing entry, so an asset listed under several keys answers with the
        // first in key order. The pointer stays valid because multimap nodes don't move on
        // insertion.
        m_AssetInfoByInstanceID.emplace(info.asset.m_InstanceID, &info);
    }

    // One batch, under one taking of the manager's lock: the classes are known without loading.
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    if (StoredObjectManager* manager = GetStoredObjectManager(); manager != nullptr && !assetIDs.empty())
        manager->GetStoredTypesOfInstanceIDs(assetIDs, types);
    // Without a manager the types array stays empty and each asset is recorded with a null class.
    // GetAssetType therefore returns null both for that case and for an unknown ID; HasAsset tells
    // them apart.
    for (size_t i = 0; i < assetIDs.size(); ++i)
        m_AssetTypeByInstanceID.emplace(assetIDs[i], i < types.size() ? types[i] : nullptr);
}

// Only the query is normalised; keys are compared as stored. "UI\Icon.PNG" is looked up as
// "ui/icon.png". The result may point into any of the three maps, and a rebuild invalidates it.
AssetContainerRange AssetBundle::GetPathRange(const char* name) const
{
    const core::string query = NormalizeAssetBundleQuery(name);
    AssetContainerRange range = m_Container.equal_range(query);
    if (range.first != range.second)
        return range;
    // A slash marks a path, which must match a whole key: "ui/icon.png" doesn't find
    // "assets/ui/icon.png".
    if (query.find('/') != core::string::npos)
        return EmptyRange(m_Container);
    // One short name can match several files: "icon" covers both "icon.jpg" and "icon.png", in
    // container key order.
    range = m_ShortNameContainer.equal_range(query);
    if (range.first != range.second)
        return range;
    return m_FileNameContainer.equal_range(query);
}

AssetContainerRange AssetBundle::GetContainerRange() const
{
    return {m_Container.begin(), m_Container.end()};
}

bool AssetBundle::Contains(const char* name) const
{
    const AssetContainerRange range = GetPathRange(name);
    return range.first != range.second;
}

Object* AssetBundle::FindAssetOfType(const char* name, const TypeRecord& type) const
{
    const AssetContainerRange range = GetPathRange(name);
    for (auto entry = range.first; entry != range.second; ++entry)
    {
        const int32_t id = entry->second.asset.m_InstanceID;
        if (id == 0)
            continue;
        // Loading happens inside the search, so entries ahead of the match are loaded even when
        // their class then rules them out.
        Object* object = FindOrLoadObject(id);
        if (object != nullptr && object->IsDerivedFrom(type))
            return object;
    }
    return nullptr;
}

void AssetBundle::PrintContainerNames() const
{
    for (const auto& entry : m_Container)
        PrintConsole("- %s\n", entry.first.c_str());
}

bool AssetBundle::AppendPreloadSlice(int32_t index, int32_t count, dynamic_array<int32_t>& output) const
{
    // Tested before the index, so an empty slice succeeds whatever its index holds.
    if (count == 0)
        return true;
    // A slice outside the table comes from a malformed bundle: refused whole rather than clipped,
    // so a caller never loads part of an asset's dependencies as if they were all of them.
    if (count < 0 || index < 0 || int64_t(index) + int64_t(count) > int64_t(m_PreloadTable.size()))
        return false;
    for (int32_t i = index; i < index + count; ++i)
        output.push_back(m_PreloadTable[size_t(i)].m_InstanceID);
    return true;
}

bool AssetBundle::GetPreloadData(int32_t assetInstanceID, dynamic_array<int32_t>& output) const
{
    const auto found = m_AssetInfoByInstanceID.find(assetInstanceID);
    if (found == m_AssetInfoByInstanceID.end())
        return false;
    // The slice is added after what the output already holds, so one array can collect several
    // assets, repeated IDs included.
    return AppendPreloadSlice(found->second->preloadIndex, found->second->preloadSize, output);
}

bool AssetBundle::HasAsset(int32_t assetInstanceID) const
{
    return m_AssetInfoByInstanceID.find(assetInstanceID) != m_AssetInfoByInstanceID.end();
}

const TypeRecord* AssetBundle::GetAssetType(int32_t assetInstanceID) const
{
    const auto found = m_AssetTypeByInstanceID.find(assetInstanceID);
    return found != m_AssetTypeByInstanceID.end() ? found->second : nullptr;
}

int32_t AssetBundle::GetMainAssetPreloadData(dynamic_array<int32_t>& output) const
{
    const int32_t id = m_MainAsset.asset.m_InstanceID;
    // The size is tested as well because a record with ID 0 can still carry a slice; its entries
    // are appended although the returned ID is 0.
    if (id != 0 || m_MainAsset.preloadSize != 0)
        AppendPreloadSlice(m_MainAsset.preloadIndex, m_MainAsset.preloadSize, output);
    return id;
}
