// The stored form of OcclusionCullingData: after the name the blob as "m_PVSData" and the scene
// table as "m_Scenes", each aligned, without a version. Writing asks the back end for the bytes of
// the loaded data; reading hands the stored bytes to the back end, which keeps its own copy.
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingData.h"
#include "Runtime/Rendering/Occlusion/OcclusionSceneTransfer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"

template<class TransferFunction>
void OcclusionCullingData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);

    dynamic_array<uint8_t> blob(kMemTempAlloc);
    if constexpr (TransferFunction::kIsWriting)
    {
        if (m_LoadedData != nullptr)
        {
            const int32_t size = GetOcclusionCullingInterface().GetOcclusionDataSize(m_LoadedData);
            if (size > 0)
            {
                blob.resize_uninitialized(size_t(size));
                std::memcpy(blob.data(), m_LoadedData, size_t(size));
            }
        }
    }
    transfer.Transfer(blob, "m_PVSData");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        // An object stored without the field keeps the data it has.
        if (WasFieldRead(transfer))
            SetOcclusionData(blob.data(), int32_t(blob.size()));
    }

    transfer.Transfer(m_Scenes, "m_Scenes");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        ValidateScenes();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(OcclusionCullingData)
