#pragma once
// The Animator's two output passes over the animation playable outputs that target it: the
// root-motion pass (root motion, the root transform's values and the gravity weight) and the pose
// pass (every other value and the human pose). Each evaluates every live output's playable tree
// into a node result and, unless there is exactly one output at weight 1, blends the results into
// the Animator's own output by the output weights. The root-motion pass then turns the root motion
// into the Animator's world-space results. Each pass runs inside the Animator's evaluation job and
// allocates only from "TempJobAlloc".
#include <cstdint>

#include "Runtime/Animation/Blobs/Xform.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/Values/ValueArray.h"

class BlobAllocator;
struct AnimationNodeOutput;
struct AvatarConstant;
struct AvatarInput;
struct AvatarMemory;
struct AvatarOutput;
struct AvatarWorkspace;
class AnimatorOutputPlayable;

/// One playable output of the Animator: its weight, and its source playable with the version of
/// the playable's handle slot it was taken at (a released playable bumps the slot's version).
struct AnimatorOutputEntry
{
    float weight = 1.0f;
    AnimatorOutputPlayable* playable = nullptr;
    const uint32_t* slotVersion = nullptr;
    uint32_t version = 0;

    bool IsLive() const { return playable != nullptr && slotVersion != nullptr && *slotVersion == version; }
};

struct AnimatorEvaluationSettings
{
    const ValueArrayConstant* values = nullptr;
    /// CountValueArrayKinds of `valueCountsOf`, set with `values` by whoever counts once for all
    /// the passes' records; used only while `valueCountsOf` is still `values`.
    ValueArrayKindCounts valueCounts{};
    const ValueArrayConstant* valueCountsOf = nullptr;
    const ValueArray* defaultValues = nullptr;
    int32_t rootPositionIndex = -1;
    int32_t rootRotationIndex = -1;
    int32_t rootScaleIndex = -1;
    /// The float named "GravityWeight", −1 when the layout has none.
    int32_t gravityWeightIndex = -1;
    bool rootTransform = false;
    bool hasRootMotion = false;
    bool isHuman = false;
    /// The avatar names a bone whose motion is the root motion.
    bool hasRootMotionNode = false;
    bool noBaseHumanPose = false;
    bool* allOutputs = nullptr;
};

/// A value array and a mask of the settings' layout, from its counts when they are known.
inline ValueArray* CreateLayoutValueArray(const AnimatorEvaluationSettings& settings, BlobAllocator& allocator)
{
    return settings.values != nullptr && settings.valueCountsOf == settings.values
               ? CreateValueArray(settings.valueCounts, allocator)
               : CreateValueArray(*settings.values, allocator);
}
inline ValueArrayMask* CreateLayoutValueArrayMask(const AnimatorEvaluationSettings& settings, BlobAllocator& allocator)
{
    return settings.values != nullptr && settings.valueCountsOf == settings.values
               ? CreateValueArrayMask(settings.valueCounts, allocator)
               : CreateValueArrayMask(*settings.values, allocator);
}

struct AnimatorPassContext
{
    bool evaluateGravityWeight = false;
    ValueArrayMask* mask = nullptr;
    AvatarInput* input = nullptr;
    bool additive = false;
    HumanPoseMask humanMask = HumanPoseMaskFull();
    const ValueArray* blendDefaults = nullptr;
    /// What the layers below have evaluated so far (a layer that writes no defaults keeps it).
    const ValueArray* poseSoFar = nullptr;
    /// Set for the subtree of a playable that turns the absolute root transform into a delta.
    bool motionXToDelta = false;
    /// The pass's scratch blocks ("TempJobAlloc", all freed when the pass ends; single frees do
    /// nothing): the playables take their temporaries here rather than one heap block each.
    BlobAllocator* scratch = nullptr;
    /// A match asked to finish this frame: the matched body or goal is looked up where the clips
    /// put it now rather than at the target time, so the finish moves it from this frame's pose.
    bool targetAtCurrentTime = false;
};

struct AnimatorNodeResult
{
    AnimationNodeOutput* output = nullptr;
    uint32_t flags = 0;
};

/// The world-space results of the root-motion pass.
struct AnimatorRootMotionResults
{
    BlobFloat3 deltaPosition;
    BlobFloat4 deltaRotation{0.0f, 0.0f, 0.0f, 1.0f};
    BlobFloat3 velocity;
    BlobFloat3 angularVelocity;
    BlobFloat3 pivotPosition;
    BlobFloat3 bodyPosition;
    BlobFloat4 bodyRotation{0.0f, 0.0f, 0.0f, 1.0f};
};

/// Everything the passes read and write of one Animator.
struct AnimatorOutputJob
{
    const AnimatorOutputEntry* outputs = nullptr;
    int32_t outputCount = 0;
    const AnimatorEvaluationSettings* settings = nullptr;
    const AvatarConstant* avatar = nullptr;
    AvatarInput* input = nullptr;
    AvatarMemory* memory = nullptr;
    AvatarWorkspace* workspace = nullptr;
    AvatarOutput* output = nullptr;
    AnimatorRootMotionResults* results = nullptr;
    /// The Animator's own root-motion step (target matching); may be null.
    void (*rootMotionStep)(AnimatorOutputJob& job) = nullptr;
    /// Cleared after the root-motion step.
    bool* completeMatchRequest = nullptr;
};

struct AnimatorOutputHooks
{
    void (*output)(AnimatorOutputPlayable& playable);
    void (*clear)(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context, AnimatorNodeResult& target);
    void (*blend)(AnimatorNodeResult& final, const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context,
        const AnimatorNodeResult& target, float weight);
    void (*finish)(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context, AnimatorNodeResult& target);
};

using AnimatorPlayableEvaluation = void (AnimatorOutputPlayable::*)(const AnimatorEvaluationSettings&, AnimatorPassContext&,
    AnimatorNodeResult&);

/// The output walk shared by both passes.
void EvaluateAnimatorOutputs(const AnimatorOutputJob& job, const AnimatorEvaluationSettings& settings,
    AnimatorPassContext& context, AnimatorNodeResult& final, const AnimatorOutputHooks& hooks,
    AnimatorPlayableEvaluation evaluate);

/// The root-motion pass, then the world-space results. Returns the Animator's avatar input.
AvatarInput* AnimatorEvaluateRootMotionOutputs(AnimatorOutputJob& job);
/// The pose pass; the avatar input (its ikOnFeet set) for a human Animator, else null.
AvatarInput* AnimatorEvaluatePoseOutputs(AnimatorOutputJob& job);
