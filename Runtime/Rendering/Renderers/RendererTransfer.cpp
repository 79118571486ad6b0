// The stored form shared by every renderer: after the component's reference, the mode and flag
// bytes, the lightmap indices and scale-offsets, the materials, the static-batch range, the three
// placement and probe references and the sorting layer and order. Subclasses append their own.
// Reading only stores: scene membership and the sorting key follow in ApplyLoadedState.
#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector4Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"

namespace
{
constexpr uint32_t kRendererHiddenField = 0x1;
constexpr uint32_t kRendererStrippedFlagField = 0x100;
constexpr uint32_t kRendererLightmapField = 0x800001;
/// What type trees add to the two scale-offset nodes.
constexpr uint32_t kRendererVectorNodeFlag = 0x200000;

/// One of the packed mode and flag fields, stored as a byte: only the field's own bits are taken
/// from what was read, so a stored 5 in a two-bit field reads as 1 and the neighbouring bits of
/// the shared flag byte stay as they were.
template<class TransferFunction>
void TransferPackedBits(TransferFunction& transfer, uint8_t& flags, uint32_t shift, uint32_t bitCount,
    const char* name, uint32_t metaFlags)
{
    const uint32_t mask = (1u << bitCount) - 1u;
    uint8_t value = uint8_t((flags >> shift) & mask);
    transfer.Transfer(value, name, metaFlags);
    if constexpr (TransferFunction::kIsReading)
    {
        if (WasFieldRead(transfer))
            flags = uint8_t((flags & ~(mask << shift)) | ((value & mask) << shift));
    }
}

struct RendererGameObjectReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<GameObject>";
};

template<class Names, class TransferFunction>
void TransferRendererReference(TransferFunction& transfer, int32_t& instanceID, const char* name, uint32_t metaFlags)
{
    StoredReference<Names> reference;
    reference.m_InstanceID = instanceID;
    transfer.Transfer(reference, name, metaFlags);
    instanceID = reference.m_InstanceID;
}
} // namespace

template<class TransferFunction>
void Renderer::TransferFlags(TransferFunction& transfer)
{
    bool enabled = m_Enabled != 0;
    transfer.Transfer(enabled, "m_Enabled", kRendererHiddenField);
    if constexpr (TransferFunction::kIsReading)
    {
        if (WasFieldRead(transfer))
            m_Enabled = enabled ? 1 : 0;
    }
    RendererData& data = GetRendererData();
    TransferPackedBits(transfer, data.m_TypeByte, kRendererShadowCastingShift, 2, "m_CastShadows", 0);
    TransferPackedBits(transfer, data.m_FlagsA, 0, 1, "m_ReceiveShadows", kRendererStrippedFlagField);
    TransferPackedBits(transfer, data.m_FlagsB, 2, 1, "m_DynamicOccludee", kRendererStrippedFlagField);
    TransferPackedBits(transfer, data.m_FlagsA, kRendererMotionVectorShift, 2, "m_MotionVectors", 0);
    TransferPackedBits(transfer, data.m_FlagsB, 0, 2, "m_LightProbeUsage", 0);
    TransferPackedBits(transfer, data.m_FlagsA, kRendererReflectionProbeUsageShift, 2, "m_ReflectionProbeUsage", 0);
    transfer.Align();
}

template<class TransferFunction>
void Renderer::TransferLightmaps(TransferFunction& transfer)
{
    // Every 16-bit value is a valid index (0xFFFF: none), so the stored width is the only clamp.
    RendererData& data = GetRendererData();
    transfer.Transfer(data.m_LightmapIndex[0], "m_LightmapIndex", kRendererLightmapField);
    transfer.Transfer(data.m_LightmapIndex[1], "m_LightmapIndexDynamic", kRendererLightmapField);
    // The flags of the composite fields are their own nodes', not their children's.
    TransferWithNodeFlag(transfer, data.m_LightmapST[0], "m_LightmapTilingOffset",
        kRendererLightmapField | kRendererVectorNodeFlag);
    TransferWithNodeFlag(transfer, data.m_LightmapST[1], "m_LightmapTilingOffsetDynamic",
        kRendererLightmapField | kRendererVectorNodeFlag);
}

template<class TransferFunction>
void Renderer::TransferReferences(TransferFunction& transfer)
{
    RendererData& data = GetRendererData();
    TransferRendererReference<TransformReferenceNames>(transfer, m_StaticBatchRoot, "m_StaticBatchRoot",
        kRendererHiddenField);
    TransferRendererReference<TransformReferenceNames>(transfer, data.m_ProbeAnchor, "m_ProbeAnchor", 0);
    TransferRendererReference<RendererGameObjectReferenceNames>(transfer, data.m_LightProbeVolumeOverride,
        "m_LightProbeVolumeOverride", 0);
    transfer.Align();
}

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferFlags(transfer);
    TransferLightmaps(transfer);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Align();
    StaticBatchInfo batch = GetStaticBatchInfo();
    TransferWithNodeFlag(transfer, batch, "m_StaticBatchInfo", kRendererHiddenField);
    if constexpr (TransferFunction::kIsReading)
    {
        // A stored range wider than the material list would map materials past the renderer's own
        // sub-meshes.
        SetStaticBatchInfo(batch.firstSubMesh, batch.subMeshCount);
        ClampStaticBatchCount();
    }
    TransferReferences(transfer);
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kRendererLightmapField);
    transfer.Transfer(m_SortingLayer, "m_SortingLayer", kRendererHiddenField);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kRendererHiddenField);
    transfer.Align();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Renderer)
