/*
 * Looks nodes up by ID, and builds and gives back poses of one identity xform per node. A pose
 * takes its record and then its element array from the caller's allocator, so DestroySkeletonPose
 * needs the allocator that CreateSkeletonPose was given.
 */
#include "Runtime/Animation/Blobs/Skeleton.h"

#include <new>

int32_t Skeleton::FindNodeIndex(uint32_t id) const
{
    const uint32_t* ids = m_ID.Get();
    if (ids == nullptr)
        return -1;
    for (uint32_t i = 0; i < m_Count; ++i)
        if (ids[i] == id)
            return static_cast<int32_t>(i);
    return -1;
}

SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(SkeletonPose), alignof(SkeletonPose));
    if (memory == nullptr)
        return nullptr;
    SkeletonPose* pose = new (memory) SkeletonPose();
    const uint32_t count = skeleton.GetNodeCount();
    if (!AllocateBlobArray(pose->m_X, count, allocator))
    {
        allocator.Deallocate(pose);
        return nullptr;
    }
    // AllocateBlobArray leaves the elements zeroed, and an all-zero rotation and scale is no
    // identity.
    for (Xform& x : pose->m_X)
        x = IdentityXform();
    return pose;
}

void DestroySkeletonPose(SkeletonPose* pose, BlobAllocator& allocator)
{
    if (pose == nullptr)
        return;
    // The array goes first, because its pointer lives in the record.
    allocator.Deallocate(pose->m_X.data());
    allocator.Deallocate(pose);
}
