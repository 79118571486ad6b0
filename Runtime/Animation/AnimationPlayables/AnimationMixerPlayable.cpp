#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"

#include "Runtime/Animation/AnimationPlayables/AnimationPlayableAllocator.h"
#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/Blobs/HumanPose.h"
#include "Runtime/Animation/ClipEvaluation/RootMotionBlending.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Animation/Values/ValueArrayBlending.h"

namespace
{
// Inputs beyond this many active ones are gathered on the heap (job-temporary memory).
constexpr int32_t kInlineInputs = 16;

struct ActiveInput
{
    AnimationPlayable* playable;
    float weight;
};

ValueTransformIndices RootIndices(const AnimatorEvaluationSettings& settings)
{
    return ValueTransformIndices{settings.rootPositionIndex, settings.rootRotationIndex, settings.rootScaleIndex};
}

const ValueArray* Defaults(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context)
{
    return context.blendDefaults != nullptr ? context.blendDefaults : settings.defaultValues;
}

void PoseClear(const AnimatorEvaluationSettings&, const AnimatorPassContext&, AnimationNodeOutput& output)
{
    ValueArrayMaskClear(*output.valueMask);
    AnimationNodeOutputClearHuman(output);
}

void PosePrepare(const AnimatorEvaluationSettings& settings, const AnimatorPassContext&, AnimationNodeOutput& output)
{
    ValueArrayMaskClear(*output.valueMask);
    if (settings.isHuman)
    {
        if (!output.humanPose.IsNull())
            HumanPoseBlendBegin(*output.humanPose);
        if (!output.humanPoseBase.IsNull())
            HumanPoseBlendBegin(*output.humanPoseBase);
    }
}

void PoseAccumulate(const AnimatorEvaluationSettings& settings, const AnimatorPassContext&, AnimatorNodeResult& target,
    const AnimatorNodeResult& input, ValueArrayWeight& weights, float w)
{
    AnimationNodeOutput& to = *target.output;
    const AnimationNodeOutput& from = *input.output;
    ValueArrayAccumulate(*from.values, *from.valueMask, *to.values, *to.valueMask, weights, w);
    if (settings.isHuman)
    {
        target.flags |= input.flags;
        to.hasHumanPose |= from.hasHumanPose;
        if (!to.humanPose.IsNull() && !from.humanPose.IsNull())
            HumanPoseBlendAccumulate(*to.humanPose, *from.humanPose, w);
        if (!to.humanPoseBase.IsNull() && !from.humanPoseBase.IsNull())
            HumanPoseBlendAccumulate(*to.humanPoseBase, *from.humanPoseBase, w);
    }
}

void PoseFinish(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context, AnimationNodeOutput& output,
    const ValueArrayWeight& weights, float total)
{
    // An additive result is a difference: only its rotations are normalised.
    ValueArrayComplete(context.additive ? nullptr : Defaults(settings, context), *output.valueMask, weights, *output.values);
    if (settings.isHuman)
    {
        if (!output.humanPose.IsNull())
            HumanPoseBlendEnd(*output.humanPose, total);
        if (!output.humanPoseBase.IsNull())
            HumanPoseBlendEnd(*output.humanPoseBase, total);
    }
}

void RootMotionClear(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context, AnimationNodeOutput& output)
{
    if (settings.rootTransform)
        ValueArrayMaskClearTransform(settings.rootPositionIndex, settings.rootRotationIndex, settings.rootScaleIndex,
            *output.valueMask);
    if (context.evaluateGravityWeight)
        ValueArrayMaskClearFloats(*output.valueMask);
    AnimationNodeOutputClearRootMotion(output);
}

void RootMotionPrepare(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context, AnimationNodeOutput& output)
{
    if ((settings.hasRootMotion || settings.isHuman) && !output.rootMotion.IsNull())
        RootMotionOutputBlendBegin(*output.rootMotion);
    // Cleared entries are zeroed by their first accumulation.
    if (settings.rootTransform)
        ValueArrayMaskClearTransform(settings.rootPositionIndex, settings.rootRotationIndex, settings.rootScaleIndex,
            *output.valueMask);
    if (context.evaluateGravityWeight)
        ValueArrayMaskClearFloats(*output.valueMask);
}

void RootMotionAccumulate(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context,
    AnimatorNodeResult& target, const AnimatorNodeResult& input, ValueArrayWeight& weights, float w)
{
    AnimationNodeOutput& to = *target.output;
    const AnimationNodeOutput& from = *input.output;
    to.hasRootMotion |= from.hasRootMotion;
    if ((settings.hasRootMotion || settings.isHuman) && !to.rootMotion.IsNull() && !from.rootMotion.IsNull())
        RootMotionOutputAccumulate(*to.rootMotion, *from.rootMotion, settings.hasRootMotion, settings.isHuman,
            context.humanMask, w);
    if (settings.rootTransform)
        ValueArrayAccumulateTransform(RootIndices(settings), *from.values, *from.valueMask, *to.values, w, *to.valueMask,
            weights);
    if (context.evaluateGravityWeight)
        ValueArrayAccumulateFloats(*from.values, *from.valueMask, *to.values, *to.valueMask, weights, w);
}

void RootMotionFinish(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context, AnimationNodeOutput& output,
    const ValueArrayWeight& weights, float total)
{
    const ValueArray* defaults = context.additive ? nullptr : Defaults(settings, context);
    if (settings.rootTransform)
        ValueArrayCompleteTransform(RootIndices(settings), defaults, *output.valueMask, weights, *output.values);
    if (context.evaluateGravityWeight)
        ValueArrayCompleteFloats(defaults, *output.valueMask, weights, *output.values);
    if ((settings.hasRootMotion || settings.isHuman) && !output.rootMotion.IsNull())
        RootMotionOutputBlendEnd(*output.rootMotion, settings.hasRootMotion, settings.isHuman, context.humanMask, total);
}
} // namespace

ScriptingClassPtr AnimationMixerPlayable::GetScriptClass() const
{
    return GetAnimationModuleClasses().animationMixerPlayable;
}

bool AnimationMixerPlayable::IsOfType(ScriptingClassPtr klass) const
{
    return klass == GetAnimationModuleClasses().animationMixerPlayable || Playable::IsOfType(klass);
}

void AnimationMixerPlayable::EvaluateRootMotion(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
    AnimatorNodeResult& target)
{
    Mix<true>(settings, context, target);
}

void AnimationMixerPlayable::EvaluatePose(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
    AnimatorNodeResult& target)
{
    Mix<false>(settings, context, target);
}

template<bool RootMotionPass>
void AnimationMixerPlayable::Mix(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
    AnimatorNodeResult& target)
{
    LabelBlobAllocator scratch(kMemTempJobAlloc);
    const int32_t inputCount = GetInputCount();
    ActiveInput inlineInputs[kInlineInputs];
    ActiveInput* active = inlineInputs;
    if (inputCount > kInlineInputs)
    {
        active = static_cast<ActiveInput*>(scratch.Allocate(sizeof(ActiveInput) * size_t(inputCount), alignof(ActiveInput)));
        if (active == nullptr)
            return;
    }
    int32_t activeCount = 0;
    for (int32_t i = 0; i < inputCount; ++i)
    {
        const float weight = GetInputWeight(i);
        if (GetInputPlayable(i) == nullptr || !(weight > 0.0f))
            continue;
        if (AnimationPlayable* input = GetAnimationInput(i))
            active[activeCount++] = ActiveInput{input, weight};
    }

    AnimationNodeOutput& output = *target.output;
    if (activeCount == 0)
    {
        if (RootMotionPass)
            RootMotionClear(settings, context, output);
        else
            PoseClear(settings, context, output);
    }
    else if (activeCount == 1 && active[0].weight == 1.0f)
    {
        if (RootMotionPass)
            active[0].playable->EvaluateRootMotion(settings, context, target);
        else
            active[0].playable->EvaluatePose(settings, context, target);
    }
    else
    {
        AnimationNodeOutput* temporary = CreateAnimationNodeOutput(*settings.values, settings.hasRootMotion, settings.isHuman,
            settings.noBaseHumanPose, scratch);
        ValueArrayWeight* weights = temporary != nullptr ? CreateValueArrayWeight(*settings.values, scratch) : nullptr;
        if (weights != nullptr)
        {
            if (RootMotionPass)
                RootMotionPrepare(settings, context, output);
            else
                PosePrepare(settings, context, output);
            float total = 0.0f;
            for (int32_t i = 0; i < activeCount; ++i)
            {
                AnimatorNodeResult input{temporary, 0};
                ValueArrayMaskClear(*temporary->valueMask);
                if (RootMotionPass)
                {
                    AnimationNodeOutputClearRootMotion(*temporary);
                    active[i].playable->EvaluateRootMotion(settings, context, input);
                    RootMotionAccumulate(settings, context, target, input, weights[0], active[i].weight);
                }
                else
                {
                    AnimationNodeOutputClearHuman(*temporary);
                    active[i].playable->EvaluatePose(settings, context, input);
                    PoseAccumulate(settings, context, target, input, weights[0], active[i].weight);
                }
                total += active[i].weight;
            }
            if (RootMotionPass)
                RootMotionFinish(settings, context, output, *weights, total);
            else
                PoseFinish(settings, context, output, *weights, total);
        }
        DestroyValueArrayWeight(weights, scratch);
        DestroyAnimationNodeOutput(temporary, scratch);
    }
    if (active != inlineInputs)
        scratch.Deallocate(active);
}
