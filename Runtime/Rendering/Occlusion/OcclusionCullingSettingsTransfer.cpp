// The stored form of OcclusionCullingSettings, version 2: the scene's GUID, the data reference and
// the two reference lists, each list aligned. Version-1 data kept the blob in the scene as
// "m_PVSData"; such a blob cannot be used any more and is dropped with an error.
#include <type_traits>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingSettings.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/GUIDTransfer.h"

namespace
{
constexpr int32_t kOcclusionSettingsTransferVersion = 2;
/// The last version whose scenes could carry their own blob.
constexpr int32_t kOcclusionSettingsTransferBlobVersion = 1;

struct OcclusionSettingsDataNames
{
    static constexpr const char* kTypeString = "PPtr<OcclusionCullingData>";
};
struct OcclusionSettingsRendererNames
{
    static constexpr const char* kTypeString = "PPtr<Renderer>";
};
struct OcclusionSettingsPortalNames
{
    static constexpr const char* kTypeString = "PPtr<OcclusionPortal>";
};

/// A list of instance IDs as stored references and back: reading and remapping with write-back
/// change the IDs, the other kinds only look at them.
template<class Names, class TransferFunction>
void TransferOcclusionSettingsReferences(TransferFunction& transfer, dynamic_array<int32_t>& ids, const char* name)
{
    dynamic_array<StoredReference<Names>> stored(kMemTempAlloc);
    stored.resize_initialized(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        stored[i].m_InstanceID = ids[i];
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::kIsReading)
    {
        if (!WasFieldRead(transfer))
            return;
    }
    if constexpr (!TransferFunction::kIsWriting)
    {
        ids.resize_uninitialized(stored.size());
        for (size_t i = 0; i < stored.size(); ++i)
            ids[i] = stored[i].m_InstanceID;
    }
}
} // namespace

template<class TransferFunction>
void OcclusionCullingSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kOcclusionSettingsTransferVersion);
    transfer.Transfer(m_SceneGUID, "m_SceneGUID");
    StoredReference<OcclusionSettingsDataNames> data;
    data.m_InstanceID = m_OcclusionCullingData;
    transfer.Transfer(data, "m_OcclusionCullingData");
    if constexpr (!TransferFunction::kIsWriting)
    {
        if (WasFieldRead(transfer))
            m_OcclusionCullingData = data.m_InstanceID;
    }
    TransferOcclusionSettingsReferences<OcclusionSettingsRendererNames>(transfer, m_StaticRenderers, "m_StaticRenderers");
    transfer.Align();
    TransferOcclusionSettingsReferences<OcclusionSettingsPortalNames>(transfer, m_Portals, "m_Portals");
    transfer.Align();

    if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
    {
        if (transfer.IsVersionAtMost(kOcclusionSettingsTransferBlobVersion))
        {
            dynamic_array<uint8_t> oldBlob(kMemDynamicArray);
            transfer.Transfer(oldBlob, "m_PVSData");
            if (WasFieldRead(transfer) && !oldBlob.empty())
                ReportError("Occlusion culling data is out of date. Please rebake");
        }
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(OcclusionCullingSettings)
