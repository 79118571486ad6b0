#pragma once
// The skeleton and avatar records that the transform tables and the avatar root search read. They
// are plain blob records: their builders and stored forms belong to the evaluation core, which fills
// the same records.
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/BlobArray.h"
#include "Runtime/Animation/Blobs/OffsetPtr.h"
#include "Runtime/Animation/Blobs/Xform.h"

struct SkeletonNode
{
    /// −1 for the root; a parent comes before its children.
    int32_t m_ParentId = -1;
    int32_t m_AxesId = -1;
};

struct Skeleton
{
    BlobArray<SkeletonNode> m_Node;
    /// Per node, the CRC-32 of its slash-separated path below the skeleton root.
    BlobArray<uint32_t> m_ID;

    uint32_t GetNodeCount() const { return m_Node.m_Count; }
    /// The first node whose ID is `id`, −1 when none.
    int32_t FindNodeIndex(uint32_t id) const;
};

/// One xform per skeleton node.
struct SkeletonPose
{
    BlobArray<Xform> m_X;
};

/// A pose of one identity xform per node of `skeleton`, from `allocator`; null when it has no room.
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, BlobAllocator& allocator);
/// Gives a pose made by CreateSkeletonPose back to its allocator; null is ignored.
void DestroySkeletonPose(SkeletonPose* pose, BlobAllocator& allocator);

struct Human
{
    /// The humanoid's own skeleton; its node count tells whether the avatar is humanoid.
    OffsetPtr<Skeleton> m_Skeleton;
};

/// The fields of an avatar that the transform tables read.
struct AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    /// Per skeleton node, the CRC-32 of its own name without its path.
    BlobArray<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<Human> m_Human;
    /// Per humanoid bone, its skeleton node or −1.
    BlobArray<int32_t> m_HumanSkeletonIndexArray;
    /// Per skeleton node, its humanoid bone or −1.
    BlobArray<int32_t> m_HumanSkeletonReverseIndexArray;
};
