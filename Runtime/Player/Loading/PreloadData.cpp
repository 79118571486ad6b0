/*
 * Holds a list of asset references and a list of bundle names, and moves both through one transfer
 * template. During static initialisation it also registers a function through which lower code,
 * holding only a plain Object, gets the asset IDs.
 */
#include "Runtime/Player/Loading/PreloadData.h"

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectSeams.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(PreloadData, 150)

namespace
{
// Loading the global managers reads the preload data of "globalgamemanagers.assets" through the
// stored-object manager, which sits below this class and asks for its asset list through the hook.
void ListPreloadDataAssets(Object& object, dynamic_array<int32_t>& instanceIDs)
{
    const TypeRecord* type = PreloadData::GetClassTypeRecord();
    // The cast below is unchecked, so the type must be established first. For another kind of
    // object the output is emptied, so no IDs from an earlier use remain.
    if (type == nullptr || !type->HasRuntimeIndex() || !object.IsDerivedFrom(*type))
    {
        instanceIDs.clear();
        return;
    }
    static_cast<const PreloadData&>(object).GetAssetInstanceIDs(instanceIDs);
}

struct PreloadAssetListInstaller
{
    PreloadAssetListInstaller() { SetPreloadAssetListHook(&ListPreloadDataAssets); }
};
const PreloadAssetListInstaller s_PreloadAssetListInstaller;
} // namespace

PreloadData::PreloadData(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

PreloadData::~PreloadData() = default;

void PreloadData::GetAssetInstanceIDs(dynamic_array<int32_t>& instanceIDs) const
{
    // The new elements start uninitialised, so the loop must write each one. Zero IDs are copied
    // too, which keeps index i equal to position i in m_Assets.
    instanceIDs.resize_uninitialized(m_Assets.size());
    for (size_t i = 0; i < m_Assets.size(); ++i)
        instanceIDs[i] = m_Assets[i].m_InstanceID;
}

void PreloadData::SetAssetInstanceIDs(const int32_t* instanceIDs, size_t count)
{
    // With a count of 0 the list becomes empty and the pointer is never read.
    m_Assets.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        m_Assets[i].m_InstanceID = instanceIDs[i];
}

void PreloadData::AddDependency(const char* assetBundleName)
{
    // A null name is appended as an empty string, and repeated names are kept.
    m_Dependencies.push_back(core::string(assetBundleName != nullptr ? assetBundleName : "", kMemString));
}

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(PreloadData)
