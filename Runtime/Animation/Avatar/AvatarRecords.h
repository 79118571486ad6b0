#pragma once
// The records an animator keeps per avatar besides the avatar's constant: the per-frame settings
// (AvatarInput), the solvers' scratch poses (AvatarWorkspace) and what an evaluation produces
// (AvatarOutput), with the constant's own builder and the memory record's create and destroy.
// Each is made and freed in pairs through the caller's blob allocator; destroys accept null and
// skip null members. A creator answers null when the record's own block cannot be had; a member
// the allocator has no room for stays null.
#include <cstdint>

#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/HumanPose.h"
#include "Runtime/Animation/Blobs/OffsetPtr.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Blobs/Xform.h"

struct Human;
struct RootMotionOutput;
struct SkeletonMatrixPose;
struct ValueArray;
struct ValueArrayConstant;
struct ValueArrayMask;

struct AvatarInput
{
    float deltaTime = 0.0f;
    /// The avatar target of a target-matching request (0 .. 5), −1 for none.
    int32_t targetIndex = -1;
    float targetNormalizedTime = 1.0f;
    float feetPivotActive = 1.0f;
    uint8_t stabilizeFeet = 0;
    uint8_t layersAffectMassCenter = 0;
    uint8_t linearVelocityBlending = 0;
    /// Set each frame by the pose pass; the foot goals are evaluated only then.
    uint8_t ikOnFeet = 0;
};
static_assert(sizeof(AvatarInput) == 20 && alignof(AvatarInput) == 4, "an avatar input is five words");

struct AvatarWorkspace
{
    OffsetPtr<SkeletonPose> localPose;
    OffsetPtr<SkeletonPose> globalPose;
    OffsetPtr<SkeletonPose> scratchPose;
    /// The avatar root after this step's motion.
    Xform avatarX;
    uint8_t refreshGoalHints = 0;
    uint8_t evaluateIKStep = 0;
    uint8_t animatorPending = 0;
};
static_assert(alignof(AvatarWorkspace) == 16 && sizeof(AvatarWorkspace) == 96, "a workspace is three poses and a root");

struct AvatarOutput
{
    OffsetPtr<ValueArray> values;
    OffsetPtr<ValueArrayMask> valueMask;
    /// The avatar skeleton's local output pose.
    OffsetPtr<SkeletonPose> skeletonPose;
    OffsetPtr<SkeletonMatrixPose> skeletonMatrices;
    OffsetPtr<RootMotionOutput> rootMotion;
    /// The base layers' pose, the mass-centre reference of the retarget.
    OffsetPtr<HumanPose> humanPoseBase;
    OffsetPtr<HumanPose> humanPose;
    uint8_t flag = 0;
};
static_assert(sizeof(AvatarOutput) == 64, "an avatar output is seven pointers and a flag");

/// The constant over the given skeletons and human (which stay the caller's), with the index
/// arrays between the human's skeleton and the avatar's, or, without a human and with a
/// root-motion bone, from the root-motion skeleton onto the avatar's. Null when the record's own
/// block cannot be had.
AvatarConstant* CreateAvatarConstant(Skeleton* avatarSkeleton, SkeletonPose* avatarSkeletonPose, SkeletonPose* defaultPose,
    Human* human, Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const Xform& rootMotionBoneX,
    BlobAllocator& allocator);
/// The index arrays and the record; what it points at belongs to its owner.
void DestroyAvatarConstant(AvatarConstant* constant, BlobAllocator& allocator);

/// Whether the avatar has a human whose skeleton has nodes: the avatar steps do nothing otherwise.
bool AvatarIsHumanoid(const AvatarConstant& constant);

AvatarInput* CreateAvatarInput(BlobAllocator& allocator);
void DestroyAvatarInput(AvatarInput* input, BlobAllocator& allocator);
AvatarMemory* CreateAvatarMemory(BlobAllocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, BlobAllocator& allocator);

/// With a humanoid avatar (and an avatar skeleton) the three poses are poses of the human's skeleton.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, BlobAllocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, BlobAllocator& allocator);

/// The skeleton pose (and, unless `humanoidOnly`, its matrices) of a skeleton with nodes, and both
/// human poses of a humanoid; `humanoidOnly` without a human gives an empty record.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool humanoidOnly, BlobAllocator& allocator);
/// The values and mask of `constant` and, with `withRootMotion`, a new root motion record.
void AvatarOutputCreateValues(AvatarOutput& output, bool withRootMotion, const ValueArrayConstant& constant,
    BlobAllocator& allocator);
/// Frees the root motion, values and mask and leaves their pointers null.
void AvatarOutputDestroyValues(AvatarOutput* output, BlobAllocator& allocator);
void DestroyAvatarOutput(AvatarOutput* output, BlobAllocator& allocator);

/// A root motion record with its delta time, velocities, speeds and weights 0 and every
/// transform the identity; null when the allocator runs out.
RootMotionOutput* CreateRootMotionOutput(BlobAllocator& allocator);
/// A cleared human pose; null when the allocator runs out.
HumanPose* CreateHumanPose(BlobAllocator& allocator);
