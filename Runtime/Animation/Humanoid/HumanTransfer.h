/*
 * Describes, field by field, how Hand, Handle, HumanCollider and Human pass through a transfer
 * object, so that one Transfer function serves each kind of transfer. The order of the calls is
 * the order of the fields in the data, and the strings are their stored names; changing either
 * changes the format. Human reaches its skeleton, pose, hands and arrays through offset pointers,
 * and does its version upgrade last, once the per-bone arrays have been read.
 */
#pragma once
// The stored and blob forms of the humanoid records. A type-checked read of a version-1 human (no
// upper chest) inserts bone 9 into each per-bone array stored with fewer than 25 entries: −1 for
// the bone and collider indices, 0 for the mass.
#include <cstddef>

#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Humanoid/Human.h"

/// Entries 9 to 23 moved up to 10 to 24, entry 9 = `inserted`.
template<typename T>
void InsertHumanBoneNine(StaticVector<T, kHumanBoneCount>& perBone, T inserted)
{
    // Runs from the top down so that each entry is read before it is overwritten; going upward
    // would copy entry 9 into every later one. Entry 24 has no stored value in 24-entry data, so
    // nothing is lost.
    for (int32_t i = kHumanBoneCount - 1; i > 9; --i)
        perBone[i] = perBone[i - 1];
    perBone[9] = inserted;
}

template<>
struct SerializeTraits<Hand>
{
    static const char* GetTypeString() { return "Hand"; }
    template<class TransferFunction>
    static void Transfer(Hand& data, TransferFunction& transfer)
    {
        TransferStaticVector(transfer, data.m_HandBoneIndex, "m_HandBoneIndex");
    }
};

template<>
struct SerializeTraits<Handle>
{
    static const char* GetTypeString() { return "Handle"; }
    template<class TransferFunction>
    static void Transfer(Handle& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_X, "m_X");
        transfer.Transfer(data.m_ParentHumanIndex, "m_ParentHumanIndex");
        transfer.Transfer(data.m_ID, "m_ID");
    }
};

template<>
struct SerializeTraits<HumanCollider>
{
    // The type name in the data is Collider, which differs from the C++ name.
    static const char* GetTypeString() { return "Collider"; }
    template<class TransferFunction>
    static void Transfer(HumanCollider& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_X, "m_X");
        transfer.Transfer(data.m_Type, "m_Type");
        transfer.Transfer(data.m_XMotionType, "m_XMotionType");
        transfer.Transfer(data.m_YMotionType, "m_YMotionType");
        transfer.Transfer(data.m_ZMotionType, "m_ZMotionType");
        transfer.Transfer(data.m_MinLimitX, "m_MinLimitX");
        transfer.Transfer(data.m_MaxLimitX, "m_MaxLimitX");
        transfer.Transfer(data.m_MaxLimitY, "m_MaxLimitY");
        transfer.Transfer(data.m_MaxLimitZ, "m_MaxLimitZ");
    }
};

template<>
struct SerializeTraits<Human>
{
    static const char* GetTypeString() { return "Human"; }
    template<class TransferFunction>
    static void Transfer(Human& data, TransferFunction& transfer)
    {
        // Comes before any field, so the version is known when the upgrade at the end asks for it.
        transfer.SetVersion(kHumanVersion);
        transfer.Transfer(data.m_RootX, "m_RootX");
        TransferOffsetPtr(transfer, data.m_Skeleton, "m_Skeleton");
        TransferOffsetPtr(transfer, data.m_SkeletonPose, "m_SkeletonPose");
        TransferOffsetPtr(transfer, data.m_LeftHand, "m_LeftHand");
        TransferOffsetPtr(transfer, data.m_RightHand, "m_RightHand");
        // Blob layout transfers treat the count as a field of its own, placed just before the
        // array. Other kinds leave it to TransferCountedArray, which receives the count as well.
        if constexpr (kIsBlobLayoutKind<TransferFunction>)
            transfer.Transfer(data.m_HandlesCount, "m_HandlesCount");
        TransferCountedArray(transfer, data.m_HandlesCount, data.m_Handles, "m_Handles");
        if constexpr (kIsBlobLayoutKind<TransferFunction>)
            transfer.Transfer(data.m_ColliderCount, "m_ColliderCount");
        TransferCountedArray(transfer, data.m_ColliderCount, data.m_ColliderArray, "m_ColliderArray");
        // Passed by address so that the transfer can report how many entries the data held.
        // Starting at the full 25 means that a transfer which leaves them alone triggers no
        // insertion.
        size_t bones = kHumanBoneCount;
        size_t masses = kHumanBoneCount;
        size_t colliders = kHumanBoneCount;
        TransferStaticVector(transfer, data.m_HumanBoneIndex, "m_HumanBoneIndex", &bones);
        TransferStaticVector(transfer, data.m_HumanBoneMass, "m_HumanBoneMass", &masses);
        TransferStaticVector(transfer, data.m_ColliderIndex, "m_ColliderIndex", &colliders);
        transfer.Transfer(data.m_Scale, "m_Scale");
        transfer.Transfer(data.m_ArmTwist, "m_ArmTwist");
        transfer.Transfer(data.m_ForeArmTwist, "m_ForeArmTwist");
        transfer.Transfer(data.m_UpperLegTwist, "m_UpperLegTwist");
        transfer.Transfer(data.m_LegTwist, "m_LegTwist");
        transfer.Transfer(data.m_ArmStretch, "m_ArmStretch");
        transfer.Transfer(data.m_LegStretch, "m_LegStretch");
        transfer.Transfer(data.m_FeetSpacing, "m_FeetSpacing");
        transfer.Transfer(data.m_HasLeftHand, "m_HasLeftHand");
        transfer.Transfer(data.m_HasRightHand, "m_HasRightHand");
        transfer.Transfer(data.m_HasTDoF, "m_HasTDoF");
        // Pads after the flags, so that whatever follows starts on an aligned position.
        transfer.Align();
        // Decided at compile time, so the other transfer kinds need not offer IsVersionAtMost.
        if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
        {
            // The masses and collider indices had the same 24 bones as the bone indices.
            if (transfer.IsVersionAtMost(1))
            {
                // Each array is judged by its own stored size: 24 entries are shifted, while 25
                // are already in the present layout and stay put. Only positions move; the values
                // are node numbers and need no change.
                if (bones < size_t(kHumanBoneCount))
                    InsertHumanBoneNine(data.m_HumanBoneIndex, int32_t(-1));
                // T is deduced from both arguments, so the inserted value must have exactly the
                // element type: 0.0f, not 0.
                if (masses < size_t(kHumanBoneCount))
                    InsertHumanBoneNine(data.m_HumanBoneMass, 0.0f);
                if (colliders < size_t(kHumanBoneCount))
                    InsertHumanBoneNine(data.m_ColliderIndex, int32_t(-1));
            }
        }
    }
};

// These specialisations must be visible before the first use of the variable for their type, or
// the primary template would be instantiated instead.
template<>
inline constexpr bool kTransferMayHoldReferences<Hand> = false;
template<>
inline constexpr bool kTransferMayHoldReferences<Handle> = false;
template<>
inline constexpr bool kTransferMayHoldReferences<HumanCollider> = false;
// The offset pointers to skeleton, pose, hands and arrays do not count as references here.
template<>
inline constexpr bool kTransferMayHoldReferences<Human> = false;
// Sum of the fields in Transfer: 40 bytes for the ten floats of the transform and 4 each for the
// parent index and the ID. It must change along with those fields.
template<>
inline constexpr size_t kTransferMinimumBytes<Handle> = 48;
// 40 bytes of transform, 16 for the type and three motion types, 16 for the four limits.
template<>
inline constexpr size_t kTransferMinimumBytes<HumanCollider> = 72;
