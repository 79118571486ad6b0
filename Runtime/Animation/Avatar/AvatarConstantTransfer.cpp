/*
 * Brings avatar constants stored in older layouts up to the current one by deriving the data they
 * lack from what they hold. The two conversions are independent and both can run on version 1
 * data. New arrays and skeletons come from the given allocator, and a failed allocation leaves out
 * just the step that needed it.
 */
#include "Runtime/Animation/Avatar/AvatarConstantTransfer.h"

#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

void UpgradeAvatarConstant(AvatarConstant& avatar, bool storedAtMostVersion1, bool storedAtMostVersion2,
    BlobAllocator& allocator)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    if (storedAtMostVersion1 && avatar.m_RootMotionBoneIndex != -1 && skeleton != nullptr)
    {
        // Older data evaluated root motion on the avatar skeleton itself.
        Skeleton* rootMotion = CreateSkeleton(skeleton->m_Count, skeleton->m_AxesCount, allocator);
        if (rootMotion != nullptr)
        {
            SkeletonCopy(*skeleton, *rootMotion);
            avatar.m_RootMotionSkeleton = rootMotion;
            SkeletonPose* pose = CreateSkeletonPose(*rootMotion, allocator);
            if (pose != nullptr && !avatar.m_AvatarSkeletonPose.IsNull())
                SkeletonPoseCopy(*avatar.m_AvatarSkeletonPose, *pose);
            avatar.m_RootMotionSkeletonPose = pose;
            // Both skeletons have the same nodes in the same order here, so node i maps to i.
            if (AllocateBlobArray(avatar.m_RootMotionSkeletonIndexArray, skeleton->m_Count, allocator))
                for (uint32_t i = 0; i < skeleton->m_Count; ++i)
                    avatar.m_RootMotionSkeletonIndexArray[i] = int32_t(i);
        }
    }
    const Human* human = avatar.m_Human.Get();
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    // The count test keeps the loop over human nodes from reading past the end of the forward
    // array.
    if (storedAtMostVersion2 && humanSkeleton != nullptr && humanSkeleton->m_Count > 0 && skeleton != nullptr &&
        avatar.m_HumanSkeletonIndexArray.m_Count >= humanSkeleton->m_Count)
    {
        // Older data had no reverse index; it is built from the forward one.
        if (AllocateBlobArray(avatar.m_HumanSkeletonReverseIndexArray, skeleton->m_Count, allocator))
        {
            const int32_t* index = avatar.m_HumanSkeletonIndexArray.data();
            int32_t* reverse = avatar.m_HumanSkeletonReverseIndexArray.data();
            // Nodes outside the human skeleton must read -1, so the array is filled before any
            // entry is set. Forward {2, 0} over three avatar nodes gives reverse {1, -1, 0};
            // forward entries out of range are skipped.
            for (uint32_t j = 0; j < skeleton->m_Count; ++j)
                reverse[j] = -1;
            for (uint32_t i = 0; i < humanSkeleton->m_Count; ++i)
                if (index[i] >= 0 && uint32_t(index[i]) < skeleton->m_Count)
                    reverse[index[i]] = int32_t(i);
        }
    }
}

void RegisterAvatarConstantFieldRenames()
{
    // Lets fields stored under the older names reach the members that now carry the data.
    RegisterFieldRename("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterFieldRename("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}
