/*
 * Builds a node output as one record with separately allocated members, and frees, copies and
 * clears it member by member. What a record holds is decided once, at creation; after that an
 * absent member is a null pointer, which the copies and clears step over. The two flags say
 * whether the node has produced root motion or a human pose, apart from whether there is room for
 * them.
 */
#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"

#include <new>

#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/ClipEvaluation/RootMotionBlending.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/Values/ValueArray.h"

AnimationNodeOutput* CreateAnimationNodeOutput(const ValueArrayConstant& constant, bool withRootMotion, bool withHuman,
    bool noBase, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(AnimationNodeOutput), alignof(AnimationNodeOutput));
    if (memory == nullptr)
        return nullptr;
    AnimationNodeOutput* output = new (memory) AnimationNodeOutput();
    output->values.Set(CreateValueArray(constant, allocator));
    output->valueMask.Set(CreateValueArrayMask(constant, allocator));
    // A humanoid node gets this record even without root motion, because RootMotionOutputCopy and
    // RootMotionOutputBlend also take a human part from it.
    if (withRootMotion || withHuman)
        output->rootMotion.Set(CreateRootMotionOutput(allocator));
    if (withHuman)
    {
        output->humanPose.Set(CreateHumanPose(allocator));
        if (!noBase)
            output->humanPoseBase.Set(CreateHumanPose(allocator));
    }
    return output;
}

void DestroyAnimationNodeOutput(AnimationNodeOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    BlobFree(output->values.Get(), allocator);
    DestroyValueArrayMask(output->valueMask.Get(), allocator);
    allocator.Deallocate(output->rootMotion.Get());
    allocator.Deallocate(output->humanPose.Get());
    allocator.Deallocate(output->humanPoseBase.Get());
    // The record goes last, since the frees above read their pointers out of it.
    allocator.Deallocate(output);
}

void AnimationNodeOutputCopyValues(const AnimationNodeOutput& source, AnimationNodeOutput& destination)
{
    if (!source.values.IsNull() && !destination.values.IsNull())
        ValueArrayCopy(*source.values, *destination.values);
    if (!source.valueMask.IsNull() && !destination.valueMask.IsNull())
        ValueArrayMaskCopy(*source.valueMask, *destination.valueMask);
}

void AnimationNodeOutputCopyRootMotion(const AnimationNodeOutput& source, AnimationNodeOutput& destination,
    bool withRootMotion, bool withHuman, const HumanPoseMask& mask)
{
    // The root motion and human helpers take the destination first, while the value copies above
    // take the source first. The destination's hasRootMotion keeps its value.
    if (!source.rootMotion.IsNull() && !destination.rootMotion.IsNull())
        RootMotionOutputCopy(*destination.rootMotion, *source.rootMotion, withRootMotion, withHuman, mask);
}

void AnimationNodeOutputCopyHuman(const AnimationNodeOutput& source, AnimationNodeOutput& destination,
    const HumanPoseMask& mask)
{
    if (!source.humanPose.IsNull() && !destination.humanPose.IsNull())
        HumanPoseCopyMasked(*destination.humanPose, *source.humanPose, mask);
    if (!source.humanPoseBase.IsNull() && !destination.humanPoseBase.IsNull())
        HumanPoseCopyMasked(*destination.humanPoseBase, *source.humanPoseBase, mask);
}

void AnimationNodeOutputCopy(const AnimationNodeOutput& source, AnimationNodeOutput& destination, bool withRootMotion,
    bool withHuman, const HumanPoseMask& mask)
{
    AnimationNodeOutputCopyValues(source, destination);
    AnimationNodeOutputCopyRootMotion(source, destination, withRootMotion, withHuman, mask);
    // Without withHuman the destination's human poses stay untouched, even when both records have
    // them.
    if (withHuman)
        AnimationNodeOutputCopyHuman(source, destination, mask);
}

void AnimationNodeOutputClearRootMotion(AnimationNodeOutput& output)
{
    if (!output.rootMotion.IsNull())
        RootMotionOutputClear(*output.rootMotion);
    // The flag drops even when there is no record. RootMotionBlend reads it to tell an output that
    // wrote root motion from one that did not.
    output.hasRootMotion = 0;
}

void AnimationNodeOutputClearHuman(AnimationNodeOutput& output)
{
    if (!output.humanPose.IsNull())
        HumanPoseClearValues(*output.humanPose);
    if (!output.humanPoseBase.IsNull())
        HumanPoseClearValues(*output.humanPoseBase);
    output.hasHumanPose = 0;
}
