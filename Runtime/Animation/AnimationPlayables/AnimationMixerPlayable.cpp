/*
 * Blends the results of the weighted inputs of a playable into one target, in two separate passes:
 * root motion and pose. Both passes run through Mix, whose template flag picks the matching set of
 * free helpers. Mix first gathers the inputs that count, then clears the target, hands it straight
 * to a lone input, skips an inert root motion pass, or blends. A blend runs Prepare once, then
 * evaluates and accumulates one input after another through a single shared temporary, and ends
 * with Finish. That temporary and the blend weights are kept between passes by
 * AllocateEvaluationMemory, and are replaced by scratch ones when they do not fit the current
 * settings.
 */
#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"

#include "Runtime/Animation/AnimationPlayables/AnimationPassValues.h"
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
constexpr int32_t kMixerInlineInputs = 16;

// Borrowed pointer and weight of an input that takes part in the pass. The array may come from raw
// scratch memory, so an entry is only valid once Mix has written it.
struct MixerActiveInput
{
    AnimationPlayable* playable;
    float weight;
};

// Result of a pose pass without active inputs: no value is marked as written and the human part is
// cleared. The value array itself is left alone, since the mask tells what counts.
void MixerPoseClear(const AnimatorEvaluationSettings&, const AnimatorPassContext&, AnimationNodeOutput& output)
{
    ValueArrayMaskClear(*output.valueMask);
    AnimationNodeOutputClearHuman(output);
}

// Opens the human pose blends that MixerPoseFinish closes. Both must test the same conditions, or
// a pose would be accumulated without a begin or left without an end.
void MixerPosePrepare(const AnimatorEvaluationSettings& settings, const AnimatorPassContext&, AnimationNodeOutput& output)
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

// Adds one evaluated input at weight w. The per-value weights gathered here are what
// MixerPoseFinish later uses to complete the values, so the same object has to go through all
// calls of one blend.
void MixerPoseAccumulate(const AnimatorEvaluationSettings& settings, const AnimatorPassContext&, AnimatorNodeResult& target,
    const AnimatorNodeResult& input, ValueArrayWeight& weights, float w)
{
    AnimationNodeOutput& to = *target.output;
    const AnimationNodeOutput& from = *input.output;
    ValueArrayAccumulate(*from.values, *from.valueMask, *to.values, *to.valueMask, weights, w);
    if (settings.isHuman)
    {
        // Flags are ORed, so one contributing input is enough to set them whatever its weight.
        target.flags |= input.flags;
        to.hasHumanPose |= from.hasHumanPose;
        if (!to.humanPose.IsNull() && !from.humanPose.IsNull())
            HumanPoseBlendAccumulate(*to.humanPose, *from.humanPose, w);
        if (!to.humanPoseBase.IsNull() && !from.humanPoseBase.IsNull())
            HumanPoseBlendAccumulate(*to.humanPoseBase, *from.humanPoseBase, w);
    }
}

// Closes the blend. Values are completed from their own gathered weights, as inputs may mark
// different values, while the human poses are completed from the summed weight of all active
// inputs.
void MixerPoseFinish(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context, AnimationNodeOutput& output,
    const ValueArrayWeight& weights, float total)
{
    // An additive result is a difference: only its rotations are normalised.
    ValueArrayComplete(context.additive ? nullptr : PassDefaults(settings, context), *output.valueMask, weights, *output.values);
    if (settings.isHuman)
    {
        if (!output.humanPose.IsNull())
            HumanPoseBlendEnd(*output.humanPose, total);
        if (!output.humanPoseBase.IsNull())
            HumanPoseBlendEnd(*output.humanPoseBase, total);
    }
}

// Clears only what the root motion pass covers: the root transform, the floats when the gravity
// weight is evaluated, and the root motion. Other mask entries stay as they are, unlike in
// MixerPoseClear.
void MixerRootMotionClear(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context, AnimationNodeOutput& output)
{
    if (settings.rootTransform)
        ValueArrayMaskClearTransform(settings.rootPositionIndex, settings.rootRotationIndex, settings.rootScaleIndex,
            *output.valueMask);
    if (context.evaluateGravityWeight)
        ValueArrayMaskClearFloats(*output.valueMask);
    AnimationNodeOutputClearRootMotion(output);
}

// Root motion counterpart of MixerPosePrepare. The three conditions here are repeated in the
// accumulate and finish steps and have to stay in line with them and with IsRootMotionPassInert.
void MixerRootMotionPrepare(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context, AnimationNodeOutput& output)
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

void MixerRootMotionAccumulate(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context,
    AnimatorNodeResult& target, const AnimatorNodeResult& input, ValueArrayWeight& weights, float w)
{
    AnimationNodeOutput& to = *target.output;
    const AnimationNodeOutput& from = *input.output;
    to.hasRootMotion |= from.hasRootMotion;
    if ((settings.hasRootMotion || settings.isHuman) && !to.rootMotion.IsNull() && !from.rootMotion.IsNull())
        RootMotionOutputAccumulate(*to.rootMotion, *from.rootMotion, settings.hasRootMotion, settings.isHuman,
            context.humanMask, w);
    if (settings.rootTransform)
        ValueArrayAccumulateTransform(PassRootIndices(settings), *from.values, *from.valueMask, *to.values, w, *to.valueMask,
            weights);
    if (context.evaluateGravityWeight)
        ValueArrayAccumulateFloats(*from.values, *from.valueMask, *to.values, *to.valueMask, weights, w);
}

// Completes the same three parts that were prepared. The root transform and floats use the
// gathered per-value weights, the root motion uses the total.
void MixerRootMotionFinish(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context, AnimationNodeOutput& output,
    const ValueArrayWeight& weights, float total)
{
    const ValueArray* defaults = context.additive ? nullptr : PassDefaults(settings, context);
    if (settings.rootTransform)
        ValueArrayCompleteTransform(PassRootIndices(settings), defaults, *output.valueMask, weights, *output.values);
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
    // Accepts its own script class first and leaves any other class to Playable.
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

// Tells whether the root motion pass can be skipped for this mixer. The question goes down through
// the active inputs, so one input that has work to do keeps the whole branch running.
bool AnimationMixerPlayable::IsRootMotionPassInert(const AnimatorEvaluationSettings& settings,
    const AnimatorPassContext& context) const
{
    if (settings.hasRootMotion || settings.isHuman || settings.rootTransform || context.evaluateGravityWeight)
        return false;
    // No active input clears the target's root motion.
    bool any = false;
    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        // Written as a negated comparison so that a NaN weight is skipped too. Mix uses the same
        // test, which keeps both views of the active inputs equal.
        if (GetInputPlayable(i) == nullptr || !(GetInputWeight(i) > 0.0f))
            continue;
        const AnimationPlayable* input = GetAnimationInput(i);
        if (input == nullptr)
            continue;
        if (!input->IsRootMotionPassInert(settings, context))
            return false;
        any = true;
    }
    return any;
}

AnimationMixerPlayable::~AnimationMixerPlayable()
{
    // The base's destructor no longer reaches this class's release.
    DeallocateEvaluationMemory();
}

void AnimationMixerPlayable::AllocateEvaluationMemory(const AnimatorEvaluationSettings& settings)
{
    // Releasing first lets this be called again for new settings without leaking the earlier
    // temporaries.
    DeallocateEvaluationMemory();
    if (settings.values != nullptr)
    {
        m_Temporary = CreateAnimationNodeOutput(*settings.values, settings.hasRootMotion, settings.isHuman,
            settings.noBaseHumanPose, m_Allocator);
        m_Weights = CreateValueArrayWeight(*settings.values, m_Allocator);
        // The settings are remembered for TemporariesFit. If either creation yielded null, that
        // check fails and Mix falls back to scratch memory.
        m_TemporaryLayout = settings.values;
        m_TemporaryRootMotion = settings.hasRootMotion;
        m_TemporaryHuman = settings.isHuman;
        m_TemporaryNoBaseHumanPose = settings.noBaseHumanPose;
    }
    AnimationPlayable::AllocateEvaluationMemory(settings);
}

// Can run repeatedly, as it does through both the allocation and the destructor, because the
// pointers are reset. The remembered flags may stay stale: TemporariesFit tests the pointers
// before them.
void AnimationMixerPlayable::DeallocateEvaluationMemory()
{
    DestroyValueArrayWeight(m_Weights, m_Allocator);
    DestroyAnimationNodeOutput(m_Temporary, m_Allocator);
    m_Weights = nullptr;
    m_Temporary = nullptr;
    m_TemporaryLayout = nullptr;
    AnimationPlayable::DeallocateEvaluationMemory();
}

bool AnimationMixerPlayable::TemporariesFit(const AnimatorEvaluationSettings& settings) const
{
    // The layout is compared by address, not by content, so an equal layout at another address
    // counts as a misfit.
    return m_Temporary != nullptr && m_Weights != nullptr && settings.values == m_TemporaryLayout &&
           settings.hasRootMotion == m_TemporaryRootMotion && settings.isHuman == m_TemporaryHuman &&
           settings.noBaseHumanPose == m_TemporaryNoBaseHumanPose;
}

template<bool RootMotionPass>
void AnimationMixerPlayable::Mix(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
    AnimatorNodeResult& target)
{
    LabelBlobAllocator fallback(kMemTempJobAlloc);
    BlobAllocator& scratch = context.scratch != nullptr ? *context.scratch : fallback;
    const int32_t inputCount = GetInputCount();
    MixerActiveInput inlineInputs[kMixerInlineInputs];
    MixerActiveInput* active = inlineInputs;
    // Decided by the input count, before the active ones are known: 17 inputs with two active
    // still allocate, 16 active ones do not.
    if (inputCount > kMixerInlineInputs)
    {
        active = static_cast<MixerActiveInput*>(scratch.Allocate(sizeof(MixerActiveInput) * size_t(inputCount), alignof(MixerActiveInput)));
        if (active == nullptr)
            return;
    }
    int32_t activeCount = 0;
    for (int32_t i = 0; i < inputCount; ++i)
    {
        const float weight = GetInputWeight(i);
        if (GetInputPlayable(i) == nullptr || !(weight > 0.0f))
            continue;
        // A connected input that yields no animation playable is dropped here, so its weight does
        // not enter the total either.
        if (AnimationPlayable* input = GetAnimationInput(i))
            active[activeCount++] = MixerActiveInput{input, weight};
    }

    AnimationNodeOutput& output = *target.output;
    if (activeCount == 0)
    {
        if (RootMotionPass)
            MixerRootMotionClear(settings, context, output);
        else
            MixerPoseClear(settings, context, output);
    }
    else if (activeCount == 1 && active[0].weight == 1.0f)
    {
        // The input writes directly into the target, with no temporary or completion. Weights 1
        // and 0 end up here; a lone input at 0.5 does not and is blended, so that its missing half
        // can be completed.
        if (RootMotionPass)
            active[0].playable->EvaluateRootMotion(settings, context, target);
        else
            active[0].playable->EvaluatePose(settings, context, target);
    }
    else if (RootMotionPass && IsRootMotionPassInert(settings, context))
    {
        // Nothing to blend: with no motion, root transform or gravity weight covered, each input
        // would only clear and refill a temporary the blend then ignores.
    }
    else
    {
        // Every input's evaluation starts from a cleared mask, and the blend reads only what an
        // input marked and weighs only what it wrote first: the kept temporaries need no reset.
        const bool kept = TemporariesFit(settings);
        AnimationNodeOutput* temporary = kept ? m_Temporary
                                              : CreateAnimationNodeOutput(*settings.values, settings.hasRootMotion,
                                                    settings.isHuman, settings.noBaseHumanPose, scratch);
        // Weights are only created once the temporary exists, so the single null test below covers
        // both. If it fails, nothing is evaluated and the target is not written.
        ValueArrayWeight* weights =
            kept ? m_Weights : temporary != nullptr ? CreateValueArrayWeight(*settings.values, scratch) : nullptr;
        if (weights != nullptr)
        {
            if (RootMotionPass)
                MixerRootMotionPrepare(settings, context, output);
            else
                MixerPosePrepare(settings, context, output);
            float total = 0.0f;
            for (int32_t i = 0; i < activeCount; ++i)
            {
                // All inputs share one temporary, so the flags start at 0 and the mask is cleared
                // every round. Otherwise marks of the previous input would be accumulated again at
                // this input's weight.
                AnimatorNodeResult input{temporary, 0};
                ValueArrayMaskClear(*temporary->valueMask);
                if (RootMotionPass)
                {
                    AnimationNodeOutputClearRootMotion(*temporary);
                    active[i].playable->EvaluateRootMotion(settings, context, input);
                    MixerRootMotionAccumulate(settings, context, target, input, weights[0], active[i].weight);
                }
                else
                {
                    AnimationNodeOutputClearHuman(*temporary);
                    active[i].playable->EvaluatePose(settings, context, input);
                    MixerPoseAccumulate(settings, context, target, input, weights[0], active[i].weight);
                }
                // Weights of 0.5 and 0.25 give a total of 0.75, which the finish step receives as
                // it is.
                total += active[i].weight;
            }
            if (RootMotionPass)
                MixerRootMotionFinish(settings, context, output, *weights, total);
            else
                MixerPoseFinish(settings, context, output, *weights, total);
        }
        // Only scratch temporaries are released here. The kept ones stay for the next pass until
        // DeallocateEvaluationMemory.
        if (!kept)
        {
            DestroyValueArrayWeight(weights, scratch);
            DestroyAnimationNodeOutput(temporary, scratch);
        }
    }
    if (active != inlineInputs)
        scratch.Deallocate(active);
}
