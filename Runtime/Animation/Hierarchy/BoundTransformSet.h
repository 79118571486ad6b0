#pragma once
// The table of transforms a skeleton pose is written to: one slot per avatar skeleton node (the
// skeleton form, humanoid bones and their root chain only) or a list of exposed transforms (the
// form for hierarchies whose bones were removed). A bound transform that is destroyed leaves a null
// slot: the set listens for its destruction. Built, written and destroyed on the main thread.
#include <cstdint>

class BlobAllocator;
class Transform;
struct AvatarConstant;
struct SkeletonPose;

struct ExposedTransform
{
    Transform* m_Transform;
    /// Position of the transform's path hash in the avatar's skeleton name IDs.
    int32_t m_NameIndex;
    /// The skeleton node it stands for.
    int32_t m_SkeletonIndex;
};

struct BoundTransformSet
{
    uint32_t m_NodeCount;
    /// One per skeleton node, null where nothing is bound.
    Transform** m_Transforms;
    /// The transform change kinds the set writes: 3 (position, rotation) when anything is bound.
    uint32_t m_ChangeMask;
    /// The root's GameObject's instance ID, 0 without one.
    int32_t m_RootInstanceID;
    uint32_t m_ExposedCount;
    ExposedTransform* m_Exposed;
    /// One xform per node read from the bound transforms; null without nodes.
    SkeletonPose* m_DefaultPose;

    /// The skeleton form below `root`, from `allocator`; null when the allocator has no room.
    static BoundTransformSet* Create(Transform& root, const AvatarConstant& avatar, BlobAllocator& allocator);
    /// The exposed form: `root`'s direct children named in the avatar that stand for a skeleton node
    /// (through the root bone of their skinned mesh).
    static BoundTransformSet* CreateExposed(Transform& root, const AvatarConstant& avatar, BlobAllocator& allocator);
    /// Null does nothing; else stops listening and frees everything through `allocator`.
    static void Destroy(BoundTransformSet* set, BlobAllocator& allocator);

    /// Local position and rotation of every bound node into its xform of `pose`.
    void ReadPose(SkeletonPose& pose) const;
    /// Local position, then rotation of every bound node from `firstNode` on, with `changeFlags`;
    /// scale is never written.
    void WritePose(const SkeletonPose& pose, uint8_t firstNode, uint64_t changeFlags) const;
};
