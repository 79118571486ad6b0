/*
 * Plays one animation clip as a node of the animation graph: the node's time becomes a clip time,
 * the curves are sampled there, and the result is written as root motion, transform and float
 * values and, for a human rig, a human pose. Sampling needs a clip and the buffers from
 * AllocateEvaluationMemory; without them the passes take their no-clip branches. The root-motion
 * pass comes before the pose pass and leaves its result in m_RootMotion, which the pose pass
 * reads. Events are collected separately, from the interval between the previous and the current
 * time.
 */
#include "Runtime/Animation/AnimationPlayables/AnimationClipPlayable.h"

#include <cmath>
#include <new>

#include "Runtime/Animation/AnimationPlayables/AnimationClipEventRange.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPassValues.h"
#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/ClipEvaluation/ClipMusclePose.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/ClipEvaluation/RootMotionBlending.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Animation/Values/CurveOutputValues.h"
#include "Runtime/Animation/Values/ValueArray.h"

AnimationClipPlayable::~AnimationClipPlayable()
{
    // Must run in the destructor's body, while m_Allocator still exists to take the buffers back.
    // The call names this class because an override in a derived class is out of reach by now.
    AnimationClipPlayable::DeallocateEvaluationMemory();
}

ScriptingClassPtr AnimationClipPlayable::GetScriptClass() const
{
    return GetAnimationModuleClasses().animationClipPlayable;
}

bool AnimationClipPlayable::IsOfType(ScriptingClassPtr klass) const
{
    return klass == GetAnimationModuleClasses().animationClipPlayable || Playable::IsOfType(klass);
}

void AnimationClipPlayable::SetTime(double time)
{
    // Taken before the base class changes the time, since root motion and events cover the
    // interval from previous to current. Going from 1.0 to 1.25 leaves 1.0 here.
    m_PreviousTime = float(GetTime());
    AnimationPlayable::SetTime(time);
    m_TimeSetThisFrame = true;
}

void AnimationClipPlayable::AdvanceLocalTime(double delta)
{
    // A time set explicitly this frame stands: the graph's own advance moves nothing. The clip
    // still plays on, so it leaves its fresh start as an advanced one does: a blend tree's leaves
    // have their time set every frame and would otherwise never report an event.
    const bool timeSet = m_TimeSetThisFrame;
    // The mark holds for one advance; the next one records the previous time itself again.
    m_TimeSetThisFrame = false;
    // After an explicit SetTime the previous time is already the one before the jump. Overwriting
    // it here would shrink the interval to nothing, and with it the frame's motion and events.
    if (!timeSet)
        m_PreviousTime = float(GetTime());
    m_EventRangeFlags = kClipEventRangeNone;
    // The state goes from not advanced to first advance on the first non-zero delta, and to
    // advancing on the call after that, whatever its delta. As the flags are cleared on each call,
    // the start is included for one advance only. A zero delta leaves a fresh clip fresh.
    if (m_AdvanceState == kClipFirstAdvance)
        m_AdvanceState = kClipAdvancing;
    else if (m_AdvanceState == kClipNotAdvanced && delta != 0.0)
    {
        // A freshly started clip reports the events at its exact start once.
        m_EventRangeFlags = kClipEventRangeIncludeStart;
        m_AdvanceState = kClipFirstAdvance;
    }
    AnimationPlayable::AdvanceLocalTime(delta);
}

void AnimationClipPlayable::SetClip(const AnimationSetClip* clip)
{
    if (clip == m_Clip)
        return;
    m_Clip = clip;
    // The sample cache and values were made for the old clip's curves and cannot serve another.
    // Setting the same clip again returns above and keeps them.
    InvalidateMemory();
}

// Merely asking for the settings makes the clip state-driven: from then on ApplyStateSettings
// copies the whole record over the playable's own values, including fields the caller never set.
StateClipSettings& AnimationClipPlayable::Settings()
{
    m_StateDriven = true;
    return m_StateSettings;
}

void AnimationClipPlayable::ApplyStateSettings()
{
    // A clip outside a state machine keeps the values set on it directly. For a state-driven one
    // such values last only until the next evaluation or event collection, which calls this first.
    if (!m_StateDriven)
        return;
    m_SpeedFactor = m_StateSettings.m_TimeScale;
    m_Mirror = m_StateSettings.m_Mirror;
    m_CycleOffset = m_StateSettings.m_CycleOffset;
    m_WriteDefaultValues = m_StateSettings.m_WriteDefaults;
    m_ApplyFootIK = m_StateSettings.m_IKOnFeet;
}

// The gate for all sampling. A non-null result guarantees the clip, its curve data, the cache and
// the value buffer, which ClipTime and SampleAt dereference without checks of their own.
const ClipMuscleConstant* AnimationClipPlayable::Compiled() const
{
    if (m_Clip == nullptr || m_Clip->m_Clip == nullptr || m_Clip->m_Clip->m_Clip.IsNull() || m_Cache == nullptr ||
        m_Values == nullptr)
        return nullptr;
    return m_Clip->m_Clip;
}

// Needs only the clip, not the evaluation memory. A clip from 0.5 to 2.0 is 1.5 long; without a
// clip the length is 0.
float AnimationClipPlayable::GetClipLength() const
{
    if (m_Clip == nullptr || m_Clip->m_Clip == nullptr)
        return 0.0f;
    return m_Clip->m_Clip->m_StopTime - m_Clip->m_Clip->m_StartTime;
}

// The result is not wrapped, so its whole part still counts the loops: 3.0 seconds into a clip of
// 1.5 give 2.0. Negative times stay negative, and a clip of no length gives 0 instead of a
// division by zero.
float AnimationClipPlayable::NormalizedTime(double localTime) const
{
    const float length = GetClipLength();
    return length != 0.0f ? float(localTime) / length : 0.0f;
}

// Call only when Compiled() is not null. The clip's own cycle offset and the playable's add up, so
// 0.25 and 0.5 shift by 0.75. The cycle position goes out through `position`; the loop count is
// not passed on.
float AnimationClipPlayable::ClipTime(float normalized, bool negative, float& position) const
{
    const ClipMuscleConstant& constant = *m_Clip->m_Clip;
    float cycles = 0.0f;
    return ComputeClipTime(constant.m_LoopTime, position, cycles, negative, normalized, constant.m_StartTime, constant.m_StopTime,
        constant.m_CycleOffset + m_CycleOffset, m_SpeedFactor);
}

void AnimationClipPlayable::SampleAt(float normalized, bool negative, float* values)
{
    float position = 0.0f;
    const float time = ClipTime(normalized, negative, position);
    SampleClip(*m_Clip->m_Clip->m_Clip, time, *m_Cache, values);
    // Only a sample into the playable's own buffer is what it shows now. Samples for the previous
    // or the target time go to other buffers and must not move the reported cycle position.
    if (values == m_Values->m_Values)
        m_NormalizedCycleTime = position;
}

void AnimationClipPlayable::AllocateEvaluationMemory(const AnimatorEvaluationSettings& settings)
{
    if (IsMemoryAllocated())
        return;
    if (m_Clip != nullptr && m_Clip->m_Clip != nullptr && !m_Clip->m_Clip->m_Clip.IsNull())
    {
        const ClipMuscleConstant& constant = *m_Clip->m_Clip;
        const Clip& clip = *constant.m_Clip;
        m_ClipHasRootMotion = constant.HasMotionCurves() || constant.HasRootCurves();
        m_Cache = CreateClipSampleCache(clip, m_Allocator);
        m_Values = CreateClipSampleValues(clip, m_Allocator);
        // Root motion gets a block only on rigs that use it. If the allocation fails the pointer
        // stays null, which its users check for. If the cache or the values are missing,
        // Compiled() answers null and the node acts as one without a clip.
        if (settings.hasRootMotion || settings.isHuman)
        {
            void* block = m_Allocator.Allocate(sizeof(RootMotionOutput), 16);
            if (block != nullptr)
            {
                m_RootMotion = new (block) RootMotionOutput();
                RootMotionOutputClear(*m_RootMotion);
            }
        }
    }
    AnimationPlayable::AllocateEvaluationMemory(settings);
}

void AnimationClipPlayable::DeallocateEvaluationMemory()
{
    DestroyClipSampleCache(m_Cache, m_Allocator);
    DestroyClipSampleValues(m_Values, m_Allocator);
    m_Allocator.Deallocate(m_RootMotion);
    // From here on Compiled() is null, so nothing samples into freed buffers, and a later call,
    // such as the destructor's, does not free them a second time.
    m_Cache = nullptr;
    m_Values = nullptr;
    m_RootMotion = nullptr;
    m_ClipHasRootMotion = false;
    AnimationPlayable::DeallocateEvaluationMemory();
}

void AnimationClipPlayable::GatherPlayables(dynamic_array<AnimationPlayable*>& playables)
{
    playables.push_back(this);
    AnimationPlayable::GatherPlayables(playables);
}

bool AnimationClipPlayable::IsRootMotionPassInert(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context) const
{
    // A state-driven clip takes its state's settings in either pass; an unplayable one clears the
    // root motion of its target; a clip with motion or root curves flags its target.
    if (m_StateDriven || m_ClipHasRootMotion || Compiled() == nullptr)
        return false;
    // The same conditions that make EvaluateRootMotion return before it samples: the first two ask
    // for motion, the last two for values. A new output of that pass needs its condition here too,
    // or the pass may be skipped when it is wanted.
    return !settings.hasRootMotion && !settings.isHuman && !settings.rootTransform && !context.evaluateGravityWeight;
}

// Produces up to two things: the root's motion, from samples at the previous and the current time,
// and the values of the root transform and gravity weight. What is asked for decides which samples
// are taken.
void AnimationClipPlayable::EvaluateRootMotion(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
    AnimatorNodeResult& target)
{
    ApplyStateSettings();
    AnimationNodeOutput& output = *target.output;
    // Only ever raises the flag: a clip without motion or root curves leaves one that is already
    // set.
    output.hasRootMotion |= m_ClipHasRootMotion ? 1 : 0;
    const bool coversValues = settings.rootTransform || context.evaluateGravityWeight;
    const ClipMuscleConstant* constant = Compiled();
    if (constant == nullptr)
    {
        AnimationNodeOutputClearRootMotion(output);
        if (!coversValues)
            return;
        ValueArrayMaskClear(*output.valueMask);
        // After the clear, the root transform is the only part marked, and only if defaults are
        // not written; its values then come from the pose so far below.
        ValueArrayMaskSetTransform(settings.rootPositionIndex, settings.rootRotationIndex, settings.rootScaleIndex,
            *output.valueMask, m_WriteDefaultValues ? 0 : 1);
        if (m_WriteDefaultValues || context.poseSoFar == nullptr)
            return;
        ValueArrayCopyTransform(settings.rootPositionIndex, settings.rootRotationIndex, settings.rootScaleIndex, *context.poseSoFar,
            *output.values);
        if (context.evaluateGravityWeight && context.mask != nullptr)
        {
            ValueArrayMaskCopyFloats(*context.mask, *output.valueMask);
            ValueArrayCopyFloatsMasked(*context.poseSoFar, *output.values, *output.valueMask);
        }
        return;
    }

    const double localTime = GetTime();
    const bool negative = localTime < 0.0;
    const float current = NormalizedTime(localTime);
    const float previous = NormalizedTime(m_PreviousTime);
    const bool withMotion = (settings.hasRootMotion || settings.isHuman) && !output.rootMotion.IsNull();
    // Nothing of this pass comes from the clip: the pose pass samples it.
    if (!withMotion && !coversValues)
        return;
    LabelBlobAllocator fallback(kMemTempJobAlloc);
    // Whatever is taken from `scratch` must go back to the same allocator, so this choice holds to
    // the end of the method, where the previous sample is released.
    BlobAllocator& scratch = context.scratch != nullptr ? *context.scratch : fallback;
    ClipSampleValues* previousValues = nullptr;
    if (withMotion)
    {
        // If this fails the motion part below is skipped, but the values are still written from
        // the current sample.
        previousValues = CreateClipSampleValues(*constant->m_Clip, scratch);
        if (previousValues != nullptr)
            SampleAt(previous, negative, previousValues->m_Values);
    }
    // The current sample belongs in m_Values: the value conversion, the motion and EvaluateTarget
    // all read it there. The previous one needs its own buffer, since the motion is worked out
    // from both.
    SampleAt(current, negative, m_Values->m_Values);

    if (coversValues && context.mask != nullptr)
    {
        ValueArrayMaskClear(*output.valueMask);
        // Supplies what the clip has no curve for. A plain clip that does not write defaults
        // continues from the pose so far; an additive one, or one that writes defaults, starts
        // from the pass defaults.
        const ValueArray* base = !context.additive && !m_WriteDefaultValues && context.poseSoFar != nullptr
            ? context.poseSoFar
            : PassDefaults(settings, context);
        ValueArrayFromCurveOutput(*base, m_Values->m_Values, m_Clip->m_Bindings, 0, 0, *output.values, *output.valueMask,
            m_WriteDefaultValues ? 0 : 1, context.mask);
    }
    if (withMotion && previousValues != nullptr)
    {
        ClipEvaluationInput input;
        input.time = current;
        input.previousTime = previous;
        input.speed = m_SpeedFactor;
        input.mirror = m_Mirror;
        input.cycleOffset = m_CycleOffset;
        input.accumulateLoops = context.motionXToDelta;
        input.relativeToStart = m_RemoveStartOffset;
        RootMotionOutput& motion = *output.rootMotion;
        ::EvaluateRootMotion(*constant, input, previousValues->m_Values, m_Values->m_Values, motion, settings.isHuman);
        const bool keepVelocities = context.input != nullptr && context.input->linearVelocityBlending != 0;
        if (!keepVelocities)
        {
            // Turns the velocities into steps for this frame: 2.0 with a delta time of 0.02
            // becomes 0.04. The w component is left alone. When the input blends linear velocities
            // they are kept as rates.
            const float dt = motion.deltaTime.x;
            for (BlobFloat4* v : {&motion.velocity, &motion.angularVelocity})
            {
                v->x *= dt;
                v->y *= dt;
                v->z *= dt;
            }
        }
        // Must follow the value conversion above, because ClipGravityWeight first looks for a
        // weight written to the output.
        motion.verticalWeight = ClipGravityWeight(*constant, settings, context, output);
        // An additive clip contributes no root motion of its own. Clearing comes before the copy,
        // so the pose pass sees the cleared motion as well.
        if (context.additive)
            RootMotionOutputClear(motion);
        if (m_RootMotion != nullptr)
            RootMotionOutputCopy(*m_RootMotion, motion, settings.hasRootMotion, settings.isHuman, context.humanMask);
        // An index of -1 means no target. As this follows the copy, the target's transform reaches
        // the node's output but not m_RootMotion.
        if (context.input != nullptr && context.input->targetIndex != -1)
            EvaluateTarget(*constant, settings, context, negative, current, scratch, motion);
    }
    DestroyClipSampleValues(previousValues, scratch);
}

namespace
{
// Target 1 is the body and 2 to 5 are the goals, stored at 0 to 3. EvaluateTarget takes any other
// index as the root itself.
constexpr int32_t kTargetBody = 1;
constexpr int32_t kTargetLastGoal = 5;

// `target` in the frame of `root`; a scale too small to invert gives 0 rather than a huge factor.
Xform RelativeToRoot(const Xform& root, const Xform& target)
{
    // The conjugate is the inverse only for a unit quaternion, so the root's rotation must be
    // normalised. With an unrotated root at x = 1, a target at x = 3 comes out at x = 2.
    const BlobFloat4 inverse = QuaternionConjugate(root.q);
    Xform x;
    x.t = QuaternionRotate(inverse, Float3Sub(target.t, root.t));
    x.t.w = 0.0f;
    x.q = QuaternionNormalize(QuaternionMultiply(inverse, target.q));
    const auto reciprocal = [](float s) { return std::fabs(s) < 1e-9f ? 0.0f : 1.0f / s; };
    x.s = BlobFloat3{target.s.x * reciprocal(root.s.x), target.s.y * reciprocal(root.s.y), target.s.z * reciprocal(root.s.z),
        1.0f};
    return x;
}
} // namespace

// Finds where the target will be at the target time, as seen from the root now, and puts it in
// `motion.spareX`. If the buffer cannot be allocated, that field is left as it was.
void AnimationClipPlayable::EvaluateTarget(const ClipMuscleConstant& constant, const AnimatorEvaluationSettings& settings,
    const AnimatorPassContext& context, bool negative, float current, BlobAllocator& scratch, RootMotionOutput& motion)
{
    ClipSampleValues* atTarget = CreateClipSampleValues(*constant.m_Clip, scratch);
    if (atTarget == nullptr)
        return;
    const float targetTime = context.targetAtCurrentTime ? current : context.input->targetNormalizedTime;
    // Goes to a buffer of its own, because m_Values must keep the current sample for the second
    // half of the method.
    SampleAt(targetTime, negative, atTarget->m_Values);
    // Both roots count the loops played, so a target a loop ahead lies ahead rather than back at
    // the cycle's start.
    ClipEvaluationInput input;
    input.time = targetTime;
    // Equal times ask for the root at one moment rather than for movement between two, which is
    // why the same sample is passed twice below.
    input.previousTime = targetTime;
    input.speed = m_SpeedFactor;
    input.mirror = m_Mirror;
    input.cycleOffset = m_CycleOffset;
    input.accumulateLoops = true;
    input.relativeToStart = m_RemoveStartOffset;
    RootMotionOutput there;
    RootMotionOutputClear(there);
    ::EvaluateRootMotion(constant, input, atTarget->m_Values, atTarget->m_Values, there, settings.isHuman);
    Xform target = there.motionX;
    const int32_t index = context.input->targetIndex;
    if (settings.isHuman && index >= kTargetBody && index <= kTargetLastGoal)
    {
        HumanPose pose;
        HumanPoseClear(pose);
        EvaluateClipHumanPose(constant, input, atTarget->m_Values, there, pose);
        // The pose's transforms are relative to the root, so they are multiplied onto it to share
        // its frame. Index 3, for instance, reads goal 1.
        target = XformMultiply(target, index == kTargetBody ? pose.m_RootX : pose.m_GoalArray[size_t(index - 2)].m_X);
    }
    DestroyClipSampleValues(atTarget, scratch);

    // Only the times change: speed, mirroring, offset and loop counting must be the same for both
    // roots, or their difference would mean nothing.
    input.time = current;
    input.previousTime = current;
    RootMotionOutput now;
    // Relies on m_Values still holding the sample at the current time, which EvaluateRootMotion
    // took before calling here.
    RootMotionOutputClear(now);
    ::EvaluateRootMotion(constant, input, m_Values->m_Values, m_Values->m_Values, now, settings.isHuman);
    motion.spareX = RelativeToRoot(now.motionX, target);
}

float AnimationClipPlayable::ClipGravityWeight(const ClipMuscleConstant& constant, const AnimatorEvaluationSettings& settings,
    const AnimatorPassContext& context, const AnimationNodeOutput& output)
{
    // The first source that applies wins: a weight the output marks as written, then the clip's
    // own setting for rigs that are human or have a root motion node, then 1. The index is checked
    // against both arrays, since it comes from the settings and not from them.
    const int32_t index = settings.gravityWeightIndex;
    if (context.evaluateGravityWeight && index >= 0 && !output.values.IsNull() && !output.valueMask.IsNull() &&
        uint32_t(index) < output.values->m_Floats.size() && uint32_t(index) < output.valueMask->m_Floats.size() &&
        output.valueMask->m_Floats[size_t(index)] != 0)
        return output.values->m_Floats[size_t(index)];
    // A body whose height the clip bakes into the pose leaves the fall to gravity; one the clip
    // lifts and lowers itself does not.
    if (settings.isHuman || settings.hasRootMotionNode)
        return constant.m_LoopBlendPositionY ? 1.0f : 0.0f;
    return 1.0f;
}

void AnimationClipPlayable::EvaluatePose(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
    AnimatorNodeResult& target)
{
    ApplyStateSettings();
    AnimationNodeOutput& output = *target.output;
    const ClipMuscleConstant* constant = Compiled();
    // Set ahead of the clip check, so a human node with foot IK enabled raises this bit even when
    // it has no clip.
    if (settings.isHuman && m_ApplyFootIK)
        target.flags |= 1u;
    if (constant == nullptr)
    {
        // Nothing to play leaves no human pose from an earlier clip behind.
        if (settings.isHuman)
        {
            if (!output.rootMotion.IsNull())
                RootMotionOutputClear(*output.rootMotion);
            if (!output.humanPose.IsNull())
                HumanPoseClear(*output.humanPose);
            if (!output.humanPoseBase.IsNull())
                HumanPoseClear(*output.humanPoseBase);
        }
        if (m_WriteDefaultValues)
        {
            // With defaults written, a missing clip marks no value as its own and leaves the
            // output values untouched.
            ValueArrayMaskClear(*output.valueMask);
            return;
        }
        // Nothing to play and nothing to reset: the pose so far stands, but for what the
        // root-motion pass owns and the floats this pass does not ask for.
        ValueArrayMaskFill(*output.valueMask, 1);
        ValueArrayMaskClearTransform(settings.rootPositionIndex, settings.rootRotationIndex, settings.rootScaleIndex,
            *output.valueMask);
        if (context.mask != nullptr)
            ValueArrayMaskCopyFloats(*context.mask, *output.valueMask);
        if (context.poseSoFar != nullptr)
            ValueArrayCopyMasked(*context.poseSoFar, *output.values, *output.valueMask);
        return;
    }
    // Takes over only the general root motion; the human part is copied in EvaluateHumanPose,
    // under the human mask.
    if (settings.hasRootMotion && m_RootMotion != nullptr && !output.rootMotion.IsNull())
        RootMotionOutputCopy(*output.rootMotion, *m_RootMotion, true, false, HumanPoseMaskFull());

    const double localTime = GetTime();
    // Samples again rather than relying on the root-motion pass, which may have been skipped as
    // inert or have returned before sampling.
    SampleAt(NormalizedTime(localTime), localTime < 0.0, m_Values->m_Values);
    // Must stay the same choice as in EvaluateRootMotion, or the root transform and the rest of
    // the pose would be completed from different bases.
    const ValueArray* base = !context.additive && !m_WriteDefaultValues && context.poseSoFar != nullptr
        ? context.poseSoFar
        : PassDefaults(settings, context);
    ValueArrayFromCurveOutput(*base, m_Values->m_Values, m_Clip->m_Bindings, 0, 0, *output.values, *output.valueMask,
        m_WriteDefaultValues ? 0 : 1, context.mask);
    // The value deltas cover every curve of a loaded clip; one built otherwise has none to subtract.
    if (context.additive && context.mask != nullptr && constant->m_ValueArrayDelta.m_Count >= constant->m_Clip->GetCurveCount())
    {
        // A difference from the clip's reference pose.
        LabelBlobAllocator fallback(kMemTempJobAlloc);
        BlobAllocator& scratch = context.scratch != nullptr ? *context.scratch : fallback;
        ValueArray* start = CreateLayoutValueArray(settings, scratch);
        ValueArray* stop = CreateLayoutValueArray(settings, scratch);
        ValueArray* reference = CreateLayoutValueArray(settings, scratch);
        if (start != nullptr && stop != nullptr && reference != nullptr)
        {
            // Fills all three arrays, but only the reference is used: subtracting it where the
            // mask is set turns the sampled pose into a difference.
            ValueArrayFromValueDelta(*constant, m_Clip->m_Bindings, *context.mask, *start, *stop, *reference);
            ValueArraySubtractReference(*reference, *output.valueMask, *output.values);
        }
        BlobFree(start, scratch);
        BlobFree(stop, scratch);
        BlobFree(reference, scratch);
    }
    // A clip without human curves leaves the human pose and its flag in the output as they were.
    if (settings.isHuman && !output.humanPose.IsNull() && constant->HasHumanCurves())
        EvaluateHumanPose(*constant, localTime, context, output);
}

void AnimationClipPlayable::EvaluateHumanPose(const ClipMuscleConstant& constant, double localTime,
    const AnimatorPassContext& context, AnimationNodeOutput& output)
{
    ClipEvaluationInput input;
    input.time = NormalizedTime(localTime);
    input.previousTime = NormalizedTime(m_PreviousTime);
    input.speed = m_SpeedFactor;
    input.mirror = m_Mirror;
    input.cycleOffset = m_CycleOffset;
    // The root the root-motion pass found places the body; a clip evaluated without that pass
    // finds it from this sample alone.
    RootMotionOutput motion;
    RootMotionOutputClear(motion);
    // For an additive clip this is the cleared motion left by the root-motion pass, so the body is
    // placed without any root movement.
    if (m_RootMotion != nullptr)
        motion = *m_RootMotion;
    else
        ::EvaluateRootMotion(constant, input, m_Values->m_Values, m_Values->m_Values, motion, true);
    if (!output.rootMotion.IsNull())
        RootMotionOutputCopy(*output.rootMotion, motion, false, true, context.humanMask);
    HumanPose& pose = *output.humanPose;
    EvaluateClipHumanPose(constant, input, m_Values->m_Values, motion, pose);
    if (context.additive)
    {
        // An additive clip adds what it changes from its reference pose; goals it does not move.
        HumanPose reference;
        HumanPoseClear(reference);
        // The stored reference pose is preferred, then the start values of the deltas, each only
        // if it covers all curves, as a shorter array would be read past its end. With neither,
        // the reference stays the cleared pose.
        if (!constant.m_ValueArrayReferencePose.m_Data.IsNull() &&
            constant.m_ValueArrayReferencePose.size() >= constant.m_Clip->GetCurveCount())
            ClipValuesToHumanPose(constant, constant.m_ValueArrayReferencePose.data(), reference);
        else if (constant.m_ValueArrayDelta.size() >= constant.m_Clip->GetCurveCount())
            ClipStartValuesToHumanPose(constant, reference);
        if (constant.m_Mirror)
            HumanPoseMirror(reference);
        // Subtracted in place: `pose` is the node's output itself, so from here on it holds the
        // change and not the full pose.
        HumanPoseSub(pose, pose, reference);
        for (HumanGoal& goal : pose.m_GoalArray)
        {
            goal.m_X.t = BlobFloat3{0.0f, 0.0f, 0.0f, 0.0f};
            goal.m_X.q = BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f};
            goal.m_X.s = BlobFloat3{1.0f, 1.0f, 1.0f, 1.0f};
        }
    }
    // Copied last, so for an additive clip the base holds the difference too.
    if (!output.humanPoseBase.IsNull())
        *output.humanPoseBase = *output.humanPose;
    output.hasHumanPose = 1;
}

// The asset is kept apart from the clip given to SetClip: that one is sampled, this one supplies
// events and is reported as the node's asset. Setting one does not change the other.
void AnimationClipPlayable::SetClipAsset(AnimationClip* clip)
{
    m_ClipAsset = clip;
    SetAssetReference(clip);
}

Object* AnimationClipPlayable::GetAnimationAsset() const
{
    return m_ClipAsset;
}

void AnimationClipPlayable::GatherAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    if (m_ClipAsset != nullptr)
        clips.push_back(m_ClipAsset);
    AnimationPlayable::GatherAnimationClips(clips);
}

// The other overload takes the clip whose events are wanted, while timing, speed and offsets
// always come from this playable.
void AnimationClipPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight)
{
    CollectAnimationEvents(ranges, weight, m_ClipAsset);
}

void AnimationClipPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight, AnimationClip* clip)
{
    // Brings speed and cycle offset up to date, since both go into the clip times below and no
    // evaluation need have run before.
    ApplyStateSettings();
    const ClipMuscleConstant* constant = Compiled();
    if (constant == nullptr || clip == nullptr || clip->GetEvents().empty())
        return;
    const bool includeStart = (m_EventRangeFlags & kClipEventRangeIncludeStart) != 0;
    // A clip that has not advanced reports nothing. One without weight reports only when its start
    // is included or its range was clamped at an exit, so those events are not lost to a blend at
    // zero.
    if (m_AdvanceState != kClipNotAdvanced &&
        (weight > 0.0f || (m_EventRangeFlags & (kClipEventRangeIncludeStart | kClipEventRangeClampAtExit)) != 0))
    {
        // The state info and the fire mark keep their defaults here.
        AnimationClipEventRange range;
        range.clip = clip;
        range.clipInstanceID = clip->GetInstanceID();
        range.weight = weight;
        range.speed = m_SpeedFactor;
        const float length = GetClipLength();
        float from = m_EventRangeFrom;
        float to = m_EventRangeTo;
        // A range set explicitly, in normalised time, takes precedence over the played interval.
        // The negated comparison also treats NaN as no range set, which `< 0` would not.
        if (!(m_EventRangeFrom >= 0.0f))
        {
            from = length != 0.0f ? m_PreviousTime / length : 0.0f;
            to = length != 0.0f ? float(GetTime()) / length : 0.0f;
        }
        const bool negative = GetTime() < 0.0;
        float fromPosition = 0.0f, fromCycles = 0.0f, toPosition = 0.0f, toCycles = 0.0f;
        const float offset = constant->m_CycleOffset + m_CycleOffset;
        // Both ends are wrapped into the clip on their own, and the cycle counts restore their
        // order. In a looping clip of length 2, going from 1.8 to 2.2 can wrap to 1.8 and 0.2 with
        // cycles 0 and 1; `to` then becomes 0.2 + 1 * 2 = 2.2.
        range.from = ComputeClipTime(constant->m_LoopTime, fromPosition, fromCycles, negative, from, constant->m_StartTime,
            constant->m_StopTime, offset, m_SpeedFactor);
        range.to = ComputeClipTime(constant->m_LoopTime, toPosition, toCycles, negative, to, constant->m_StartTime,
            constant->m_StopTime, offset, m_SpeedFactor);
        // A range across the loop's end keeps its order: "to" lies as many lengths beyond as it
        // wrapped.
        if (toCycles > fromCycles && range.speed > 0.0f)
            range.to += (toCycles - fromCycles) * length;
        else if (toCycles < fromCycles && range.speed < 0.0f)
            range.to -= (fromCycles - toCycles) * length;
        // Moves the beginning slightly against the direction of play, so that an event exactly at
        // the start lies inside the range: 0 becomes -0.000001 when playing forwards.
        if (includeStart)
            range.from += range.speed > 0.0f ? -1e-6f : 1e-6f;
        ranges.push_back(range);
    }
    AnimationPlayable::CollectAnimationEvents(ranges, weight);
}
