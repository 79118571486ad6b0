// The stored form of a skinned renderer (version 2): after the Renderer fields, the quality and
// the two flags, the mesh, the bones, the blend-shape weights, the root bone, the local bounds and
// whether they must be recomputed. Reading only stores; nothing is recomputed after a read.
#include <cstring>
#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Renderers/MeshReference.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"

namespace
{
constexpr int32_t kSkinnedMeshRendererVersion = 2;
constexpr uint32_t kSkinnedHiddenField = 0x1;
/// What type trees add to every Vector3f node.
constexpr uint32_t kSkinnedVectorNodeFlag = 0x200000;

using SkinnedBoneReference = StoredReference<TransformReferenceNames>;

/// The local bounds as stored: "AABB" whose two Vector3f nodes carry the vector flag.
struct SkinnedStoredBounds
{
    Vector3f center;
    Vector3f extent;

    static const char* GetTypeString() { return "AABB"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    static constexpr size_t kTransferMinimumBytes = 24;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferWithNodeFlag(transfer, center, "m_Center", kSkinnedVectorNodeFlag);
        TransferWithNodeFlag(transfer, extent, "m_Extent", kSkinnedVectorNodeFlag);
    }
};

/// Whether a transfer's result is stored back: every read that found the field, and a remap
/// that writes back.
template<class TransferFunction>
bool ShouldStoreSkinnedField(const TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsReading)
        return WasFieldRead(transfer);
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return transfer.IsWriteBack();
    else
        return false;
}

template<class TransferFunction>
void TransferSkinnedBoneReference(TransferFunction& transfer, int32_t& instanceID, const char* name)
{
    SkinnedBoneReference reference;
    reference.m_InstanceID = instanceID;
    transfer.Transfer(reference, name);
    if (ShouldStoreSkinnedField(transfer))
        instanceID = reference.m_InstanceID;
}
} // namespace

template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSkinnedMeshRendererVersion);
    transfer.Transfer(m_Quality, "m_Quality");
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen");
    transfer.Transfer(m_SkinnedMotionVectors, "m_SkinnedMotionVectors");
    transfer.Align();
    TransferMeshReference(transfer, m_Mesh, "m_Mesh", 0);

    // The bones go through their stored reference form; the IDs are copied back only when the
    // transfer produced new ones.
    dynamic_array<SkinnedBoneReference> bones(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
    {
        if (bones.resize_uninitialized(m_Bones.size()))
            for (size_t i = 0; i < m_Bones.size(); ++i)
                bones[i].m_InstanceID = m_Bones[i];
    }
    transfer.Transfer(bones, "m_Bones", kSkinnedHiddenField);
    if (ShouldStoreSkinnedField(transfer))
    {
        m_Bones.clear();
        if (!bones.empty() && m_Bones.resize_uninitialized(bones.size()))
            for (size_t i = 0; i < bones.size(); ++i)
                m_Bones[i] = bones[i].m_InstanceID;
    }
    transfer.Align();

    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Align();
    TransferSkinnedBoneReference(transfer, m_RootBone, "m_RootBone");

    SkinnedStoredBounds bounds{m_AABB.m_Center, m_AABB.m_Extent};
    transfer.Transfer(bounds, "m_AABB");
    if constexpr (TransferFunction::kIsReading)
    {
        if (WasFieldRead(transfer))
            m_AABB = AABB(bounds.center, bounds.extent);
    }
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", kSkinnedHiddenField);
    transfer.Align();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(SkinnedMeshRenderer)
