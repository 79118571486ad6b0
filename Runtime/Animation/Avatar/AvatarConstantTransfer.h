#pragma once
// The stored and blob forms of the avatar constant (version 3). After a type-checked read of older
// data: version 1 with a root-motion bone gets a root-motion skeleton, pose and identity index
// array copied from the avatar skeleton; version 2 and older with a humanoid gets its reverse index
// array rebuilt. Both take their memory from the transfer's blob allocator.
#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Humanoid/HumanTransfer.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"

constexpr int32_t kAvatarConstantVersion = 3;

/// The conversions of data stored by `storedVersionAtMost1` / `AtMost2` readers.
void UpgradeAvatarConstant(AvatarConstant& avatar, bool storedAtMostVersion1, bool storedAtMostVersion2,
    BlobAllocator& allocator);
/// The renames of older avatar fields, registered once at start-up.
void RegisterAvatarConstantFieldRenames();

template<>
struct SerializeTraits<AvatarConstant>
{
    static const char* GetTypeString() { return "AvatarConstant"; }
    template<class TransferFunction>
    static void Transfer(AvatarConstant& data, TransferFunction& transfer)
    {
        transfer.SetVersion(kAvatarConstantVersion);
        TransferOffsetPtr(transfer, data.m_AvatarSkeleton, "m_AvatarSkeleton");
        TransferOffsetPtr(transfer, data.m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
        TransferOffsetPtr(transfer, data.m_DefaultPose, "m_DefaultPose");
        TransferBlobArray(transfer, data.m_SkeletonNameIDArray, "m_SkeletonNameIDArray");
        TransferOffsetPtr(transfer, data.m_Human, "m_Human");
        TransferBlobArray(transfer, data.m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
        TransferBlobArray(transfer, data.m_HumanSkeletonReverseIndexArray, "m_HumanSkeletonReverseIndexArray");
        transfer.Transfer(data.m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
        transfer.Transfer(data.m_RootMotionBoneX, "m_RootMotionBoneX");
        TransferOffsetPtr(transfer, data.m_RootMotionSkeleton, "m_RootMotionSkeleton");
        TransferOffsetPtr(transfer, data.m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
        TransferBlobArray(transfer, data.m_RootMotionSkeletonIndexArray, "m_RootMotionSkeletonIndexArray");
        transfer.Align();
        if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
        {
            if (transfer.GetBlobAllocator() != nullptr)
                UpgradeAvatarConstant(data, transfer.IsVersionAtMost(1), transfer.IsVersionAtMost(2),
                    *transfer.GetBlobAllocator());
        }
    }
};

template<>
inline constexpr bool kTransferMayHoldReferences<AvatarConstant> = false;
