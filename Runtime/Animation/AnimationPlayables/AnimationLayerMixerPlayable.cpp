/*
 * Evaluates its inputs as a stack of layers, from input 0 upwards, blending each over the result
 * of those below by weight, either overriding or adding. Layer settings sit in m_Layers, which
 * EnsureLayerCount keeps as long as the input list. AllocateEvaluationMemory turns them and the
 * value layout into one output state and one value mask per layer, so a change of skeleton mask or
 * layer count invalidates that memory. EvaluateRootMotion and EvaluatePose both run the Layer
 * template: an input writes into its layer's state, the state is masked, then blended into the
 * target. GetLayerState exposes these states between evaluations.
 */
#include "Runtime/Animation/AnimationPlayables/AnimationLayerMixerPlayable.h"

#include "Runtime/Animation/AnimationPlayables/AnimationPassValues.h"
#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/Blobs/HumanPose.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/ClipEvaluation/RootMotionBlending.h"
#include "Runtime/Animation/Components/AvatarMask.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Animation/Skeleton/SkeletonMask.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Animation/Values/ValueArrayBlending.h"

namespace
{
// A path missing from the mask counts as masked out, as does one listed with weight 0. If a path
// hash is listed more than once, one entry with a positive weight is enough.
bool LayerSkeletonMaskHas(const SkeletonMask& mask, uint32_t pathHash)
{
    for (uint32_t i = 0; i < mask.m_Count; ++i)
        if (mask.m_Data[i].m_PathHash == pathHash && mask.m_Data[i].m_Weight > 0.0f)
            return true;
    return false;
}

// The identifier of the root-motion node: the path hash its root position value is bound to;
// false when the layout binds no root motion.
bool LayerFindRootMotionNodeID(const AnimatorEvaluationSettings& settings, uint32_t& id)
{
    // The negative test has to come before the cast in the loop: an index of -1 would become
    // 4294967295 there and be compared as a real index.
    if (settings.rootPositionIndex < 0 || settings.values == nullptr)
        return false;
    const ValueArrayConstant& constant = *settings.values;
    for (uint32_t i = 0; i < constant.m_ValueArray.m_Count; ++i)
    {
        const ValueConstant& value = constant.m_ValueArray[i];
        if (value.m_Type == kValueTypePosition && value.m_Index == uint32_t(settings.rootPositionIndex))
        {
            id = value.m_ID;
            return true;
        }
    }
    return false;
}

// Finds the mask byte that belongs to one value of the layout. Value types without a case here,
// and indices past the end of their array, give null; the caller then leaves the mask as it was
// filled, so a skeleton mask does not gate those values.
uint8_t* LayerMaskByteOf(ValueArrayMask& mask, const ValueConstant& value)
{
    BlobArray<uint8_t>* bytes = nullptr;
    switch (value.m_Type)
    {
        case kValueTypePosition: bytes = &mask.m_Positions; break;
        case kValueTypeQuaternion: bytes = &mask.m_Quaternions; break;
        case kValueTypeScale: bytes = &mask.m_Scales; break;
        case kValueTypeInt: bytes = &mask.m_Ints; break;
        default: return nullptr;
    }
    return value.m_Index < bytes->m_Count ? &(*bytes)[value.m_Index] : nullptr;
}

// Resets what a layer's state claims to hold before its input runs. Only the value mask and the
// current pass's own part are cleared; the values stay in place and count only where the input
// sets the mask again.
void LayerClearForEvaluation(AnimationNodeOutput& output, bool rootMotionPass)
{
    ValueArrayMaskClear(*output.valueMask);
    if (rootMotionPass)
        AnimationNodeOutputClearRootMotion(output);
    else
        AnimationNodeOutputClearHuman(output);
}
} // namespace

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable() = default;

// Layer states, value masks and skeleton masks all come from m_Allocator, so they are given back
// here, while that member still exists.
AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    AnimationLayerMixerPlayable::DeallocateEvaluationMemory();
    DestroySkeletonMasks();
}

bool AnimationLayerMixerPlayable::SetInputCount(int32_t count)
{
    const bool changed = AnimationPlayable::SetInputCount(count);
    EnsureLayerCount();
    return changed;
}

// Writes the weight twice, to the input and to the layer record. Layer blends by the input weight,
// while CollectAnimationEvents also requires the record's weight to be above zero. The second
// EnsureLayerCount covers a base call that changes the number of inputs.
void AnimationLayerMixerPlayable::SetInputWeight(int32_t index, float weight)
{
    EnsureLayerCount();
    AnimationPlayable::SetInputWeight(index, weight);
    EnsureLayerCount();
    if (index >= 0 && index < GetLayerCount())
        m_Layers[size_t(index)].weight = weight;
}

ScriptingClassPtr AnimationLayerMixerPlayable::GetScriptClass() const
{
    return GetAnimationModuleClasses().animationLayerMixerPlayable;
}

bool AnimationLayerMixerPlayable::IsOfType(ScriptingClassPtr klass) const
{
    return klass == GetAnimationModuleClasses().animationLayerMixerPlayable || Playable::IsOfType(klass);
}

void AnimationLayerMixerPlayable::ReleaseScriptInstance()
{
    DestroySkeletonMasks();
    AnimationPlayable::ReleaseScriptInstance();
}

bool AnimationLayerMixerPlayable::ConnectInput(Playable* source, int32_t port)
{
    if (!AnimationPlayable::ConnectInput(source, port))
        return false;
    EnsureLayerCount();
    return true;
}

// Clearing each pointer matters because this can run twice on one object, first from
// ReleaseScriptInstance and later from the destructor.
void AnimationLayerMixerPlayable::DestroySkeletonMasks()
{
    for (AnimationLayer& layer : m_Layers)
    {
        DestroySkeletonMask(layer.skeletonMask, m_Allocator);
        layer.skeletonMask = nullptr;
    }
}

// Brings the layer records in line with the input count; with equal counts it leaves the
// evaluation memory valid. Going from 3 inputs to 1 frees the masks of layers 1 and 2, going from
// 1 to 3 adds two default records.
void AnimationLayerMixerPlayable::EnsureLayerCount()
{
    const size_t count = size_t(GetInputCount());
    if (m_Layers.size() == count)
        return;
    // The dropped records hold the only pointers to their masks, so this must happen before the
    // resize.
    for (size_t i = count; i < m_Layers.size(); ++i)
        DestroySkeletonMask(m_Layers[i].skeletonMask, m_Allocator);
    m_Layers.resize_initialized(count, AnimationLayer{});
    InvalidateMemory();
}

void AnimationLayerMixerPlayable::SetLayerWeight(int32_t layer, float weight)
{
    EnsureLayerCount();
    if (layer >= 0 && layer < GetLayerCount())
        m_Layers[size_t(layer)].weight = weight;
}

bool AnimationLayerMixerPlayable::IsLayerAdditive(int32_t layer) const
{
    return layer >= 0 && layer < GetLayerCount() && m_Layers[size_t(layer)].additive != 0;
}

// Layer reads the flag at every evaluation, so the memory stays valid. Making a lone layer
// additive takes it off the single-input path in Layer and through the general blend.
void AnimationLayerMixerPlayable::SetLayerAdditive(int32_t layer, bool additive)
{
    EnsureLayerCount();
    if (layer >= 0 && layer < GetLayerCount())
        m_Layers[size_t(layer)].additive = additive ? 1 : 0;
}

// The skeleton mask is copied into m_Allocator, so the caller keeps ownership of its own. An index
// out of range changes nothing, and a null skeleton mask leaves the layer unmasked by path.
void AnimationLayerMixerPlayable::SetLayerMasks(int32_t layer, const HumanPoseMask& humanMask, const SkeletonMask* skeletonMask)
{
    EnsureLayerCount();
    if (layer < 0 || layer >= GetLayerCount())
        return;
    AnimationLayer& record = m_Layers[size_t(layer)];
    record.humanMask = humanMask;
    DestroySkeletonMask(record.skeletonMask, m_Allocator);
    record.skeletonMask = skeletonMask != nullptr ? CreateSkeletonMask(skeletonMask->m_Count, skeletonMask->m_Data.Get(), m_Allocator)
                                                  : nullptr;
    // The skeleton mask is baked into the per-layer value masks at allocation, so a new one takes
    // effect only once the memory is laid out again.
    InvalidateMemory();
}

void AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMask(int32_t layer, const AvatarMask& mask)
{
    LabelBlobAllocator scratch(kMemTempJobAlloc);
    SkeletonMask* skeleton = mask.GetSkeletonMask(scratch);
    SetLayerMasks(layer, mask.GetHumanPoseMask(), skeleton);
    DestroySkeletonMask(skeleton, scratch);
}

// Null until the memory is allocated, and null again after it is released, since the bound is the
// state array and not the layer count.
AnimationNodeOutput* AnimationLayerMixerPlayable::GetLayerState(int32_t layer) const
{
    return layer >= 0 && size_t(layer) < m_LayerStates.size() ? m_LayerStates[size_t(layer)] : nullptr;
}

void AnimationLayerMixerPlayable::AllocateEvaluationMemory(const AnimatorEvaluationSettings& settings)
{
    if (IsMemoryAllocated())
        return;
    EnsureLayerCount();
    const size_t count = m_Layers.size();
    if (settings.values == nullptr || settings.defaultValues == nullptr)
    {
        // No layout to evaluate for: the passes find no layer states and write nothing.
        AnimationPlayable::AllocateEvaluationMemory(settings);
        return;
    }
    uint32_t rootID = 0;
    const bool hasRootNode = LayerFindRootMotionNodeID(settings, rootID);
    const ValueArrayConstant& constant = *settings.values;
    m_LayerStates.resize_initialized(count, nullptr);
    m_LayerValueMasks.resize_initialized(count, nullptr);
    m_LayerTakesRootMotion.resize_initialized(count, 1);
    for (size_t k = 0; k < count; ++k)
    {
        AnimationNodeOutput* state =
            CreateAnimationNodeOutput(constant, settings.hasRootMotion, settings.isHuman, settings.noBaseHumanPose, m_Allocator);
        ValueArrayMask* mask = CreateValueArrayMask(constant, m_Allocator);
        m_LayerStates[k] = state;
        m_LayerValueMasks[k] = mask;
        // A failed allocation leaves a null entry in the arrays. Layer checks for these first and
        // returns without touching its target.
        if (state == nullptr || mask == nullptr)
            continue;
        ValueArrayCopy(*settings.defaultValues, *state->values);
        ValueArrayMaskClear(*state->valueMask);
        // Every value starts as let through, and only a non-empty skeleton mask narrows that.
        // Values with identifier 0 have no path to look up and keep their 1.
        ValueArrayMaskFill(*mask, 1);
        const SkeletonMask* skeleton = m_Layers[k].skeletonMask;
        const bool masked = skeleton != nullptr && skeleton->m_Count != 0;
        if (masked)
        {
            for (uint32_t i = 0; i < constant.m_ValueArray.m_Count; ++i)
            {
                const ValueConstant& value = constant.m_ValueArray[i];
                uint8_t* byte = value.m_ID != 0 ? LayerMaskByteOf(*mask, value) : nullptr;
                if (byte != nullptr)
                    *byte = LayerSkeletonMaskHas(*skeleton, value.m_ID) ? 1 : 0;
            }
        }
        // The bottom layer and layers without a path mask always take root motion; a masked upper
        // layer does so only if its mask includes the root-motion node. With no root node in the
        // layout, a masked layer 1 gets 0.
        m_LayerTakesRootMotion[k] = k == 0 || !masked || (hasRootNode && LayerSkeletonMaskHas(*skeleton, rootID)) ? 1 : 0;
    }
    AnimationPlayable::AllocateEvaluationMemory(settings);
}

void AnimationLayerMixerPlayable::DeallocateEvaluationMemory()
{
    for (AnimationNodeOutput* state : m_LayerStates)
        DestroyAnimationNodeOutput(state, m_Allocator);
    for (ValueArrayMask* mask : m_LayerValueMasks)
        DestroyValueArrayMask(mask, m_Allocator);
    // Emptying the arrays is what tells Layer that nothing is allocated. The skeleton masks stay,
    // as they are settings from which the next allocation rebuilds the value masks.
    m_LayerStates.clear();
    m_LayerStates.shrink_to_fit();
    m_LayerValueMasks.clear();
    m_LayerValueMasks.shrink_to_fit();
    m_LayerTakesRootMotion.clear();
    m_LayerTakesRootMotion.shrink_to_fit();
    AnimationPlayable::DeallocateEvaluationMemory();
}

// Weights multiply on the way down: a mixer collected at 0.5 passes 0.2 to an input of weight 0.4.
// The loop stops at the shorter of the input and layer lists, because the layer count is not
// brought up to date here.
void AnimationLayerMixerPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight)
{
    for (int32_t i = 0; i < GetInputCount() && i < GetLayerCount(); ++i)
        if (GetInputPlayable(i) != nullptr && m_Layers[size_t(i)].weight > 0.0f)
            if (AnimationPlayable* input = GetAnimationInput(i))
                input->CollectAnimationEvents(ranges, weight * GetInputWeight(i));
}

void AnimationLayerMixerPlayable::EvaluateRootMotion(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
    AnimatorNodeResult& target)
{
    Layer<true>(settings, context, target);
}

void AnimationLayerMixerPlayable::EvaluatePose(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
    AnimatorNodeResult& target)
{
    Layer<false>(settings, context, target);
}

// Shared body of both passes. A single non-additive input writes straight into the target;
// otherwise each active input writes into its own state and is blended over the output in index
// order, so reordering layers changes the result.
template<bool RootMotionPass>
void AnimationLayerMixerPlayable::Layer(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
    AnimatorNodeResult& target)
{
    AnimationNodeOutput& output = *target.output;
    const int32_t count = GetInputCount();
    // Memory laid out for another input count (or none yet): nothing to layer into.
    const bool allocated = m_LayerStates.size() == size_t(count) && size_t(count) == m_Layers.size();
    for (int32_t i = 0; allocated && i < count; ++i)
        if (m_LayerStates[size_t(i)] == nullptr || m_LayerValueMasks[size_t(i)] == nullptr)
            return;
    const bool coversValues = settings.rootTransform || context.evaluateGravityWeight;

    // On this path the input weight is not read and the target is not cleared first. The result is
    // copied back into the layer's state, which GetLayerState exposes.
    if (allocated && count == 1 && m_Layers[0].additive == 0)
    {
        AnimationPlayable* input = GetAnimationInput(0);
        if (input == nullptr)
            return;
        AnimationNodeOutput& state = *m_LayerStates[0];
        AnimatorPassContext layerContext = context;
        layerContext.additive = false;
        layerContext.humanMask = m_Layers[0].humanMask;
        // The state's values serve as the pose so far: the defaults after allocation, then what
        // earlier evaluations copied back. A clip that does not write defaults therefore keeps its
        // last values.
        layerContext.poseSoFar = state.values.Get();
        if (RootMotionPass)
        {
            input->EvaluateRootMotion(settings, layerContext, target);
            if (!output.rootMotion.IsNull() && !state.rootMotion.IsNull())
                RootMotionOutputCopy(*state.rootMotion, *output.rootMotion, settings.hasRootMotion, settings.isHuman,
                    HumanPoseMaskFull());
            state.hasRootMotion = output.hasRootMotion;
            if (coversValues)
            {
                ValueArrayCopyMasked(*output.values, *state.values, *output.valueMask);
                ValueArrayMaskOr(*output.valueMask, *state.valueMask);
            }
        }
        else
        {
            input->EvaluatePose(settings, layerContext, target);
            // The mask is cut down before the copy, so values outside the layer's skeleton mask
            // reach neither the state nor the target's set of written values.
            ValueArrayMaskAnd(*m_LayerValueMasks[0], *output.valueMask);
            ValueArrayCopyMasked(*output.values, *state.values, *output.valueMask);
            ValueArrayMaskOr(*output.valueMask, *state.valueMask);
            if (settings.isHuman && !output.humanPose.IsNull() && !state.humanPose.IsNull())
            {
                HumanPoseApplyMask(*output.humanPose, m_Layers[0].humanMask);
                AnimationNodeOutputCopyHuman(output, state, HumanPoseMaskFull());
                state.hasHumanPose = output.hasHumanPose;
            }
        }
        return;
    }

    // Begin.
    ValueArrayMaskClear(*output.valueMask);
    if (RootMotionPass)
        AnimationNodeOutputClearRootMotion(output);
    else
        AnimationNodeOutputClearHuman(output);
    if (!allocated || count == 0)
        return;

    if (RootMotionPass && !coversValues && !settings.hasRootMotion && !settings.isHuman)
    {
        // Nothing of this pass to blend: when every layer's input would leave its state as it is,
        // clearing the states is all the pass does, and no pose so far is needed.
        bool inert = true;
        for (int32_t i = 0; inert && i < count; ++i)
            if (const AnimationPlayable* input = GetInputWeight(i) > 0.0f ? GetAnimationInput(i) : nullptr)
                inert = input->IsRootMotionPassInert(settings, context);
        if (inert)
        {
            // Active layers are still cleared, or their states would go on reporting the root
            // motion of an earlier evaluation.
            for (int32_t i = 0; i < count; ++i)
                if (GetInputWeight(i) > 0.0f && GetAnimationInput(i) != nullptr)
                    LayerClearForEvaluation(*m_LayerStates[size_t(i)], true);
            return;
        }
    }

    LabelBlobAllocator fallback(kMemTempJobAlloc);
    BlobAllocator& scratch = context.scratch != nullptr ? *context.scratch : fallback;
    ValueArray* soFar = CreateLayoutValueArray(settings, scratch);
    if (soFar == nullptr)
        return;
    // Starts from all the values the target holds on entry, written or not, so that a value no
    // layer has reached yet still has something to read.
    ValueArrayCopy(*output.values, *soFar);
    const ValueArray& defaults = *PassDefaults(settings, context);
    for (int32_t i = 0; i < count; ++i)
    {
        // Layers at weight 0 or without an input are skipped, and their states keep their old
        // content. With weights 1, 0 and 0.5, layer 2 is blended at 0.5 directly over layer 0;
        // weights are not normalized.
        const float w = GetInputWeight(i);
        AnimationPlayable* input = w > 0.0f ? GetAnimationInput(i) : nullptr;
        if (input == nullptr)
            continue;
        const AnimationLayer& layer = m_Layers[size_t(i)];
        AnimationNodeOutput& state = *m_LayerStates[size_t(i)];
        // Refreshes the pose so far with what the lower layers have written, which must happen
        // before this input runs and reads it through its context.
        ValueArrayCopyMasked(*output.values, *soFar, *output.valueMask);
        AnimatorPassContext layerContext = context;
        layerContext.additive = layer.additive != 0;
        layerContext.humanMask = layer.humanMask;
        layerContext.poseSoFar = soFar;
        // The input gets its own flags, starting at 0, so they can be merged into the target only
        // if its human pose is used.
        AnimatorNodeResult layerTarget{&state, 0};
        LayerClearForEvaluation(state, RootMotionPass);
        if (RootMotionPass)
            input->EvaluateRootMotion(settings, layerContext, layerTarget);
        else
            input->EvaluatePose(settings, layerContext, layerTarget);

        const bool additive = layer.additive != 0;
        if (RootMotionPass)
        {
            if (coversValues)
            {
                ValueArrayMaskAnd(*m_LayerValueMasks[size_t(i)], *state.valueMask);
                if (settings.rootTransform)
                    ValueArrayBlendTransform(PassRootIndices(settings), defaults, *state.values, *state.valueMask, w, additive,
                        *output.values, *output.valueMask);
                if (context.evaluateGravityWeight)
                    ValueArrayBlendFloats(defaults, *state.values, *state.valueMask, additive, *output.values,
                        *output.valueMask, w);
            }
            // Additive layers add nothing to the root motion. Without hasRootMotion a human layer
            // is still blended, but with the take-root-motion argument fixed to false.
            if (state.hasRootMotion != 0 && !additive && !output.rootMotion.IsNull() && !state.rootMotion.IsNull())
            {
                if (settings.hasRootMotion)
                    RootMotionOutputBlend(*output.rootMotion, *state.rootMotion, m_LayerTakesRootMotion[size_t(i)] != 0,
                        settings.isHuman, layer.humanMask, w);
                else if (settings.isHuman)
                    RootMotionOutputBlend(*output.rootMotion, *state.rootMotion, false, true, layer.humanMask, w);
            }
            output.hasRootMotion |= state.hasRootMotion;
        }
        else
        {
            ValueArrayMaskAnd(*m_LayerValueMasks[size_t(i)], *state.valueMask);
            ValueArrayBlend(defaults, *state.values, *state.valueMask, additive, *output.values, *output.valueMask, w);
            if (settings.isHuman && state.hasHumanPose != 0 && !output.humanPose.IsNull() && !state.humanPose.IsNull())
            {
                target.flags |= layerTarget.flags;
                if (additive)
                    HumanPoseAdditiveMasked(*output.humanPose, *state.humanPose, layer.humanMask, w);
                else
                    HumanPoseOverrideMasked(*output.humanPose, *state.humanPose, layer.humanMask, w);
                // The base human pose is blended only by layers whose human mask has bit 0 set,
                // and only where both sides have allocated one.
                if (layer.humanMask.Test(0) && !output.humanPoseBase.IsNull() && !state.humanPoseBase.IsNull())
                {
                    if (additive)
                        HumanPoseAdditiveMasked(*output.humanPoseBase, *state.humanPoseBase, layer.humanMask, w);
                    else
                        HumanPoseOverrideMasked(*output.humanPoseBase, *state.humanPoseBase, layer.humanMask, w);
                }
            }
            output.hasHumanPose |= state.hasHumanPose;
        }
    }
    // Must go back to the allocator it came from, which may be the caller's scratch and outlive
    // this call. An early return added inside the loop would skip this.
    BlobFree(soFar, scratch);
}
