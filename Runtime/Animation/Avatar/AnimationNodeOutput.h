#pragma once
// The output of one node of an animation graph: its values and their mask, its root motion and
// its humanoid pose with the base layers' pose. Made and freed through the caller's blob
// allocator; the copies and clears run over the members both records hold. Any thread, one record
// at a time.
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/HumanPose.h"
#include "Runtime/Animation/Blobs/OffsetPtr.h"

struct HumanPoseMask;
struct RootMotionOutput;
struct ValueArray;
struct ValueArrayConstant;
struct ValueArrayMask;

struct AnimationNodeOutput
{
    OffsetPtr<ValueArray> values;
    OffsetPtr<ValueArrayMask> valueMask;
    OffsetPtr<RootMotionOutput> rootMotion;
    uint8_t hasRootMotion = 0;
    OffsetPtr<HumanPose> humanPose;
    /// Absent for nodes made with `noBase`.
    OffsetPtr<HumanPose> humanPoseBase;
    uint8_t hasHumanPose = 0;
};
static_assert(sizeof(AnimationNodeOutput) == 56 && alignof(AnimationNodeOutput) == 8, "a node output is five pointers and two flags");

/// Values and mask of `constant`; a root motion record with `withRootMotion` or `withHuman`; with
/// `withHuman` a human pose and, unless `noBase`, a base pose. Null when the record's own block
/// cannot be had.
AnimationNodeOutput* CreateAnimationNodeOutput(const ValueArrayConstant& constant, bool withRootMotion, bool withHuman,
    bool noBase, BlobAllocator& allocator);
void DestroyAnimationNodeOutput(AnimationNodeOutput* output, BlobAllocator& allocator);

void AnimationNodeOutputCopyValues(const AnimationNodeOutput& source, AnimationNodeOutput& destination);
void AnimationNodeOutputCopyRootMotion(const AnimationNodeOutput& source, AnimationNodeOutput& destination,
    bool withRootMotion, bool withHuman, const HumanPoseMask& mask);
/// The human pose, then the base pose when the destination has one.
void AnimationNodeOutputCopyHuman(const AnimationNodeOutput& source, AnimationNodeOutput& destination,
    const HumanPoseMask& mask);
/// Values and mask, root motion, and with `withHuman` the human poses.
void AnimationNodeOutputCopy(const AnimationNodeOutput& source, AnimationNodeOutput& destination, bool withRootMotion,
    bool withHuman, const HumanPoseMask& mask);
void AnimationNodeOutputClearRootMotion(AnimationNodeOutput& output);
void AnimationNodeOutputClearHuman(AnimationNodeOutput& output);
