#pragma once
// The base of every playable that produces animation: a playable of kind 0 of the playable graph
// that the Animator's output passes walk as an AnimatorOutputPlayable. It adds the evaluation
// memory's lifecycle (allocated for the Animator's layout, flagged stale on itself and on the top
// of its animation subtree when its inputs, clip or masks change), the topology flag the Animator
// reads to rebuild its bindings, and the two evaluation passes, which by default forward to every
// animation input. Inputs of another kind are transparent: their input of the same index stands in
// for them. Built, connected and freed on the main thread; the two passes run on the Animator's
// job, reading the settings and writing only the results and this graph's playables.
#include <cstdint>

#include "Runtime/Animation/Avatar/AnimatorOutputEvaluation.h"
#include "Runtime/Animation/Avatar/AnimatorOutputPlayable.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Player/Unloading/AssetReferenceHandle.h"
#include "Runtime/Playables/Graph/Playable.h"

class AnimationClip;
class Object;
class ObjectLinkList;
struct AnimationClipEventRange;
struct AnimationNodeOutput;

class AnimationPlayable : public Playable, public AnimatorOutputPlayable
{
public:
    AnimationPlayable();
    ~AnimationPlayable() override;

    // Operations of the playable graph.
    void ReleaseScriptInstance() override;
    bool ConnectInput(Playable* source, int32_t port) override;

    // The animation operations, in the order derived classes rely on.
    void EvaluateRootMotion(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) override;
    void EvaluatePose(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) override;
    virtual void GatherAnimationClips(dynamic_array<AnimationClip*>& clips);
    /// `result` may be null.
    virtual void ResetFrameState(const AnimatorEvaluationSettings& settings, AnimationNodeOutput* result);
    /// Appends the event ranges of every clip below with a positive effective weight (the product
    /// of the input weights from here down, starting at `weight`).
    virtual void CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight);
    virtual void GatherControllerPlayables(dynamic_array<AnimationPlayable*>& playables);
    virtual void GatherPlayables(dynamic_array<AnimationPlayable*>& playables);
    virtual void AllocateEvaluationMemory(const AnimatorEvaluationSettings& settings);
    virtual void DeallocateEvaluationMemory();
    virtual bool HasTopologyChanged() const;
    virtual bool RequiresMotionXToDelta() const;
    virtual Object* GetAnimationAsset() const { return nullptr; }
    /// Links the Animator's user record with the assets played below (controllers register it).
    virtual void RegisterAssetUser(ObjectLinkList& user);
    virtual void SetEventRangeFlags(int32_t flags) { (void)flags; }
    /// Whether a root-motion pass with these settings would leave its target as it is and change
    /// nothing below that the pose pass does not redo, so a blend may skip the subtree. Only a
    /// playable that knows its pass answers true.
    virtual bool IsRootMotionPassInert(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context) const
    {
        (void)settings;
        (void)context;
        return false;
    }

    // What the Animator's passes ask.
    void PrepareRootMotion() override;
    void ReleaseBindings() override { DeallocateEvaluationMemory(); }
    void PrepareBindings(const AnimatorEvaluationSettings& settings) override { AllocateEvaluationMemory(settings); }
    bool QueryAllOutputs() const override { return RequiresMotionXToDelta(); }
    // Final, so that the family's walks call them directly.
    int32_t GetInputCount() const final { return Playable::GetInputCount(); }
    /// The animation input of that index (GetAnimationInput), not the port's playable.
    AnimationPlayable* GetInput(int32_t index) const final { return GetAnimationInput(index); }

    /// The animation playable feeding input `index`, looking through playables of other kinds at
    /// their input of the same index; null for a missing port or an empty one.
    AnimationPlayable* GetAnimationInput(int32_t index) const
    {
        Playable* input = Playable::GetInput(index);
        if (input == nullptr || input->GetKind() == kPlayableKindAnimation)
            return static_cast<AnimationPlayable*>(input != nullptr ? input->GetKindObject() : nullptr);
        return AnimationInputThrough(*input, index);
    }
    /// The port's playable as connected, whatever its kind.
    Playable* GetInputPlayable(int32_t index) const { return Playable::GetInput(index); }

    /// Flags this playable's memory stale, and the top of its animation subtree as holding a stale
    /// playable.
    void InvalidateMemory();
    /// Connects this playable to input `destinationPort` of `destination` without counting as a
    /// change of topology.
    bool ConnectInternal(AnimationPlayable& destination, int32_t sourcePort, int32_t destinationPort);
    void DisconnectInternal(int32_t inputPort);

    /// Holds `asset` loaded for as long as this playable lives (null holds nothing).
    void SetAssetReference(const Object* asset);
    int32_t GetAssetReferenceID() const { return m_AssetReference.GetInstanceID(); }

    bool IsMemoryInvalid() const { return (GetFlags() & kRebind) != 0; }
    bool IsSubtreeMemoryInvalid() const { return (GetFlags() & kDirty) != 0; }
    bool IsMemoryAllocated() const { return (GetFlags() & kBound) != 0; }
    bool IsStateResetRequested() const { return (GetFlags() & kRootMotionHook) != 0; }
    void SetStateResetRequested(bool requested);
    bool GetOwnTopologyChanged() const { return m_TopologyChanged; }

    /// Whether `playable` is an animation playable (kind 0 of this family).
    static AnimationPlayable* FromPlayable(Playable* playable);

protected:
    void SetMemoryAllocated(bool allocated);
    void ClearTopologyChanged() { m_TopologyChanged = false; }

private:
    /// GetAnimationInput's look through `other`, a playable of another kind.
    static AnimationPlayable* AnimationInputThrough(const Playable& other, int32_t index);

    AssetReferenceHandle m_AssetReference;
    bool m_TopologyChanged = false;
};
