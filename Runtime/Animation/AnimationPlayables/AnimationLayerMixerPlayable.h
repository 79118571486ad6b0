#pragma once
// Stacks its inputs as layers: each layer is evaluated over what the layers before it produced and
// then replaces it (override) or adds to it (additive) by the layer's input weight, restricted to
// the body parts of its human mask and the transforms of its skeleton mask. Floats are never
// masked by the skeleton mask, and a layer other than layer 0 whose skeleton mask omits the
// root-motion node contributes no root motion. One layer that is not additive is evaluated
// straight into the output. The layer records follow the input count; their per-layer results
// and masks exist while the evaluation memory is allocated.
#include <cstdint>

#include "Runtime/Animation/AnimationPlayables/AnimationPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableAllocator.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"

class AvatarMask;
struct SkeletonMask;
struct ValueArrayMask;

struct AnimationLayer
{
    /// Owned; null for no transform mask.
    SkeletonMask* skeletonMask = nullptr;
    HumanPoseMask humanMask = HumanPoseMaskFull();
    float weight = 0.0f;
    uint8_t reserved = 0;
    uint8_t additive = 0;
};

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    AnimationLayerMixerPlayable();
    ~AnimationLayerMixerPlayable() override;

    bool SetInputCount(int32_t count) override;
    void SetInputWeight(int32_t index, float weight) override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;
    void ReleaseScriptInstance() override;
    bool ConnectInput(Playable* source, int32_t port) override;

    void EvaluateRootMotion(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) override;
    void EvaluatePose(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) override;
    void AllocateEvaluationMemory(const AnimatorEvaluationSettings& settings) override;
    void DeallocateEvaluationMemory() override;
    /// Only layers whose own weight is above 0 report their events.
    void CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight) override;

    int32_t GetLayerCount() const { return int32_t(m_Layers.size()); }
    /// No range check: callers hold an index below the layer count.
    const AnimationLayer& GetLayer(int32_t index) const { return m_Layers[size_t(index)]; }
    /// Resizes the layer records to the input count (new ones: no skeleton mask, the full human
    /// mask, weight 0, not additive), flagging the memory stale when the count changes.
    void EnsureLayerCount();
    void SetLayerWeight(int32_t layer, float weight);
    float GetLayerWeight(int32_t layer) const { return m_Layers[size_t(layer)].weight; }
    /// False for a layer at or beyond the layer count.
    bool IsLayerAdditive(int32_t layer) const;
    /// Needs no re-allocation; ignored beyond the layer count.
    void SetLayerAdditive(int32_t layer, bool additive);
    /// Keeps a copy of `skeletonMask` (null: no transform mask); ignored beyond the layer count.
    void SetLayerMasks(int32_t layer, const HumanPoseMask& humanMask, const SkeletonMask* skeletonMask);
    void SetLayerMaskFromAvatarMask(int32_t layer, const AvatarMask& mask);

    /// The evaluation result of a layer in the last pass; null while the memory is not allocated.
    AnimationNodeOutput* GetLayerState(int32_t layer) const;
    /// Whether a layer's root motion counts; valid while the memory is allocated.
    bool LayerTakesRootMotion(int32_t layer) const { return m_LayerTakesRootMotion[size_t(layer)] != 0; }

private:
    template<bool RootMotionPass>
    void Layer(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context, AnimatorNodeResult& target);
    void DestroySkeletonMasks();

    LabelBlobAllocator m_Allocator{kMemAnimation};
    dynamic_array<AnimationLayer> m_Layers;
    dynamic_array<AnimationNodeOutput*> m_LayerStates;
    dynamic_array<ValueArrayMask*> m_LayerValueMasks;
    dynamic_array<uint8_t> m_LayerTakesRootMotion;
};
