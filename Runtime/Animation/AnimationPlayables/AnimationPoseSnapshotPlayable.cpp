/*
 * Holds one captured pose and plays it back in place of evaluating inputs. ResetFrameState copies
 * the frame's result into the snapshot when a capture is pending, and the two passes later write
 * that snapshot to their target. The snapshot's memory follows the evaluation memory, so releasing
 * the bindings discards the captured pose.
 */
#include "Runtime/Animation/AnimationPlayables/AnimationPoseSnapshotPlayable.h"

#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/Values/ValueArray.h"

AnimationPoseSnapshotPlayable::~AnimationPoseSnapshotPlayable()
{
    // Frees the snapshot here, since the base destructor can no longer reach this override.
    AnimationPoseSnapshotPlayable::DeallocateEvaluationMemory();
}

void AnimationPoseSnapshotPlayable::ResetFrameState(const AnimatorEvaluationSettings& settings, AnimationNodeOutput* result)
{
    // A request stays pending until both a result and a snapshot exist, so a reset with a null
    // result does not use it up.
    if (m_CaptureRequested && result != nullptr && m_Snapshot != nullptr)
    {
        AnimationNodeOutputCopy(*result, *m_Snapshot, settings.hasRootMotion, settings.isHuman, HumanPoseMaskFull());
        m_CaptureRequested = false;
    }
    AnimationPlayable::ResetFrameState(settings, result);
}

void AnimationPoseSnapshotPlayable::EvaluatePose(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
    AnimatorNodeResult& target)
{
    if (m_Snapshot == nullptr)
        return;
    AnimationNodeOutput& output = *target.output;
    // The mask is merged first because the value copy below is driven by the output's mask.
    ValueArrayMaskOr(*m_Snapshot->valueMask, *output.valueMask);
    // The root transform's values belong to the root-motion pass.
    if (settings.rootTransform)
        ValueArrayMaskClearTransform(settings.rootPositionIndex, settings.rootRotationIndex, settings.rootScaleIndex,
            *output.valueMask);
    ValueArrayCopyMasked(*m_Snapshot->values, *output.values, *output.valueMask);
    if (settings.isHuman)
    {
        AnimationNodeOutputCopyHuman(*m_Snapshot, output, context.humanMask);
        output.hasHumanPose = 1;
        // Changes bit 0 alone: flags of 6 become 7 with foot IK, and 7 becomes 6 without it.
        target.flags = m_FootIK ? (target.flags | 1u) : (target.flags & ~1u);
    }
}

void AnimationPoseSnapshotPlayable::EvaluateRootMotion(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
    AnimatorNodeResult& target)
{
    if (m_Snapshot == nullptr)
        return;
    AnimationNodeOutput& output = *target.output;
    AnimationNodeOutputCopyRootMotion(*m_Snapshot, output, settings.hasRootMotion, settings.isHuman, context.humanMask);
    if (settings.rootTransform)
    {
        // Copies the root values that EvaluatePose masks out, together with their mask bits.
        ValueArrayCopyTransform(settings.rootPositionIndex, settings.rootRotationIndex, settings.rootScaleIndex,
            *m_Snapshot->values, *output.values);
        ValueArrayMaskCopyTransform(settings.rootPositionIndex, settings.rootRotationIndex, settings.rootScaleIndex,
            *m_Snapshot->valueMask, *output.valueMask);
    }
    if (context.evaluateGravityWeight)
    {
        // Float values are needed already in this pass when the gravity weight is evaluated.
        ValueArrayCopyFloatsMasked(*m_Snapshot->values, *output.values, *m_Snapshot->valueMask);
        ValueArrayMaskOrFloats(*m_Snapshot->valueMask, *output.valueMask);
    }
    output.hasRootMotion = settings.hasRootMotion ? 1 : 0;
}

void AnimationPoseSnapshotPlayable::AllocateEvaluationMemory(const AnimatorEvaluationSettings& settings)
{
    // A repeated call must not replace the snapshot, which would leak it and lose the captured
    // pose.
    if (IsMemoryAllocated())
        return;
    if (settings.values != nullptr)
    {
        m_Snapshot = CreateAnimationNodeOutput(*settings.values, settings.hasRootMotion, settings.isHuman,
            settings.noBaseHumanPose, m_Allocator);
        // With an empty mask the snapshot contributes no values before the first capture.
        if (m_Snapshot != nullptr)
            ValueArrayMaskClear(*m_Snapshot->valueMask);
    }
    AnimationPlayable::AllocateEvaluationMemory(settings);
}

void AnimationPoseSnapshotPlayable::DeallocateEvaluationMemory()
{
    DestroyAnimationNodeOutput(m_Snapshot, m_Allocator);
    // Null makes both passes return early and leave their target untouched.
    m_Snapshot = nullptr;
    AnimationPlayable::DeallocateEvaluationMemory();
}
