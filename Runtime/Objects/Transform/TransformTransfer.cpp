// The Transform's stored form: the local pose, then the links to its children and its father.
// Reading fills the local copies and the links only; the block is built later, when the loaded
// state is applied.
#include <type_traits>
#include <utility>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/MathTypes/QuaternionTransfer.h"

namespace
{
/// Marks the three pose nodes (not their components) in the type tree.
constexpr uint32_t kPoseMetaFlags = 0x200000;
constexpr uint32_t kChildrenMetaFlags = 0x41;
constexpr uint32_t kFatherMetaFlags = kTransferMetaHidden;

using TransformReference = StoredReference<TransformReferenceNames>;

Transform* ResolveTransform(int32_t instanceID, bool fromAnyThread)
{
    return static_cast<Transform*>(ResolveReferenceOfClass(instanceID, Transform::GetClassTypeRecord(), fromAnyThread));
}
} // namespace

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The block holds the current pose; the copies may be stale while it exists.
    if constexpr (TransferFunction::kIsWriting)
        CopyPoseToLocalCopies();
    TransferWithNodeFlag(transfer, m_LocalRotation, "m_LocalRotation", kPoseMetaFlags);
    TransferWithNodeFlag(transfer, m_LocalPosition, "m_LocalPosition", kPoseMetaFlags);
    TransferWithNodeFlag(transfer, m_LocalScale, "m_LocalScale", kPoseMetaFlags);
    // Object copies leave the hierarchy links alone.
    if (transfer.HasOption(kTransferObjectCopy))
        return;

    constexpr bool kIsRemap = std::is_same_v<TransferFunction, PPtrRemapTransfer>;
    const bool fromAnyThread = TransferFunction::kIsReading && transfer.HasOption(kTransferStoredObjectLoading);
    bool resolve = TransferFunction::kIsReading;
    if constexpr (kIsRemap)
        resolve = transfer.IsWriteBack();

    dynamic_array<TransformReference> children(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
    {
        children.resize_initialized(m_Children.size());
        for (size_t i = 0; i < m_Children.size(); ++i)
            children[i].m_InstanceID = InstanceIDOrZero(m_Children[i]);
    }
    transfer.Transfer(children, "m_Children", kChildrenMetaFlags);
    if (resolve && WasFieldRead(transfer))
    {
        dynamic_array<Transform*> resolved(m_Children.GetMemoryLabel());
        resolved.resize_initialized(children.size(), nullptr);
        for (size_t i = 0; i < children.size(); ++i)
            resolved[i] = ResolveTransform(children[i].m_InstanceID, fromAnyThread);
        m_Children = std::move(resolved);
    }

    TransformReference father;
    father.m_InstanceID = InstanceIDOrZero(m_Father);
    transfer.Transfer(father, "m_Father", kFatherMetaFlags);
    if (resolve && WasFieldRead(transfer))
        m_Father = ResolveTransform(father.m_InstanceID, fromAnyThread);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Transform)
