#pragma once
// The skeleton and avatar records that the transform tables and the avatar root search read. They
// are plain blob records: their builders and stored forms belong to the evaluation core, which fills
// the same records.
#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/BlobArray.h"
#include "Runtime/Animation/Blobs/OffsetPtr.h"
#include "Runtime/Animation/Blobs/Xform.h"

struct SkeletonNode
{
    /// −1 for the root; a parent comes before its children.
    int32_t m_ParentId = -1;
    /// Index into the skeleton's axes records, −1 for none.
    int32_t m_AxesId = -1;
};

/// Per-axis limits; a new record stores a minimum above its maximum.
struct SkeletonLimit
{
    BlobFloat3 m_Min{1.0f, 1.0f, 1.0f, 1.0f};
    BlobFloat3 m_Max{-1.0f, -1.0f, -1.0f, -1.0f};
};

/// The muscle-space frame of a node: rotations before and after, axis signs, limits, bone length.
struct SkeletonAxes
{
    BlobFloat4 m_PreQ{0.0f, 0.0f, 0.0f, 1.0f};
    BlobFloat4 m_PostQ{0.0f, 0.0f, 0.0f, 1.0f};
    BlobFloat3 m_Sgn{1.0f, 1.0f, 1.0f, 1.0f};
    SkeletonLimit m_Limit;
    float m_Length = 1.0f;
    uint32_t m_Type = 3;
};

struct Skeleton
{
    /// The count of both m_Node and m_ID.
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonNode> m_Node;
    /// Per node, the CRC-32 of its slash-separated path below the skeleton root.
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount = 0;
    OffsetPtr<SkeletonAxes> m_AxesArray;

    uint32_t GetNodeCount() const { return m_Count; }
    /// The first node whose ID is `id`, −1 when none.
    int32_t FindNodeIndex(uint32_t id) const;
};

static_assert(sizeof(SkeletonNode) == 8 && alignof(SkeletonNode) == 4, "a node is two ints");
static_assert(sizeof(SkeletonAxes) == 96 && offsetof(SkeletonAxes, m_Limit) == 48 && offsetof(SkeletonAxes, m_Length) == 80 &&
                  offsetof(SkeletonAxes, m_Type) == 84,
    "an axes record is 96 bytes");
static_assert(sizeof(SkeletonLimit) == 32, "a limit is two float3");
static_assert(sizeof(Skeleton) == 40 && offsetof(Skeleton, m_Node) == 8 && offsetof(Skeleton, m_ID) == 16 &&
                  offsetof(Skeleton, m_AxesCount) == 24 && offsetof(Skeleton, m_AxesArray) == 32,
    "a skeleton is 40 bytes");

/// Points `pointer` at `count` default elements from `allocator` at the element's alignment (4 at
/// least); count 0 gives null. False (pointer null) when the allocator has no room.
template<typename T>
bool AllocateBlobElements(OffsetPtr<T>& pointer, uint32_t count, BlobAllocator& allocator)
{
    pointer.Set(nullptr);
    if (count == 0)
        return true;
    const size_t alignment = alignof(T) > 4 ? alignof(T) : 4;
    void* memory = allocator.Allocate(static_cast<size_t>(count) * sizeof(T), alignment);
    if (memory == nullptr)
        return false;
    T* elements = static_cast<T*>(memory);
    for (uint32_t i = 0; i < count; ++i)
        new (&elements[i]) T();
    pointer.Set(elements);
    return true;
}

/// One xform per skeleton node.
struct SkeletonPose
{
    BlobArray<Xform> m_X;
};

/// A pose of one identity xform per node of `skeleton`, from `allocator`; null when it has no room.
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, BlobAllocator& allocator);
/// Gives a pose made by CreateSkeletonPose back to its allocator; null is ignored.
void DestroySkeletonPose(SkeletonPose* pose, BlobAllocator& allocator);

/// The humanoid description of an avatar (Runtime/Animation/Humanoid/Human.h).
struct Human;

/// The avatar's description: its whole skeleton with its pose and default pose, the node names'
/// IDs, the humanoid description with the index arrays between its skeleton and the avatar's, and
/// the root-motion bone with its own skeleton. A new record holds no bone (−1) and null arrays.
struct AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    /// Per skeleton node, the CRC-32 of its own name without its path.
    BlobArray<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<Human> m_Human;
    /// Per node of the humanoid skeleton, the same node in the avatar skeleton or −1.
    BlobArray<int32_t> m_HumanSkeletonIndexArray;
    /// Per avatar skeleton node, the same node in the humanoid skeleton or −1.
    BlobArray<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    Xform m_RootMotionBoneX;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    /// Per root-motion skeleton node, its avatar skeleton node.
    BlobArray<int32_t> m_RootMotionSkeletonIndexArray;
};

static_assert(sizeof(AvatarConstant) == 176 && alignof(AvatarConstant) == 16, "an avatar constant is 176 bytes");
static_assert(offsetof(AvatarConstant, m_SkeletonNameIDArray) == 24 && offsetof(AvatarConstant, m_Human) == 40 &&
                  offsetof(AvatarConstant, m_HumanSkeletonIndexArray) == 48 &&
                  offsetof(AvatarConstant, m_HumanSkeletonReverseIndexArray) == 64 &&
                  offsetof(AvatarConstant, m_RootMotionBoneIndex) == 80 && offsetof(AvatarConstant, m_RootMotionBoneX) == 96 &&
                  offsetof(AvatarConstant, m_RootMotionSkeleton) == 144 &&
                  offsetof(AvatarConstant, m_RootMotionSkeletonIndexArray) == 160,
    "the avatar constant's fields lie where its blob form puts them");
