#pragma once
// The leaf of an animation graph: plays one clip, as bound into the Animator's value layout, at
// the playable's local time. The root-motion pass samples it at the previous and the current time
// and produces root motion and the root transform's values; the pose pass writes every other
// value it binds. Values it does not animate take the defaults, or, with writeDefaultValues off,
// keep the pose evaluated so far. Its sampling state is its evaluation memory, laid out for its
// clip: changing the clip flags it stale.
#include <cstdint>

#include "Runtime/Animation/AnimationPlayables/AnimationPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableAllocator.h"
#include "Runtime/Animation/StateMachine/StatePlayables.h"

class AnimationClip;
struct AnimationSetClip;
struct ClipMuscleConstant;
struct ClipSampleCache;
struct ClipSampleValues;
struct RootMotionOutput;

/// What a clip playable's advance started: 0 never advanced by a non-zero step, 1 the first such
/// advance, 2 every advance after it.
enum AnimationClipAdvanceState : int32_t
{
    kClipNotAdvanced = 0,
    kClipFirstAdvance = 1,
    kClipAdvancing = 2,
};

/// Event range flags: 1 include events exactly at the range start, 2 clamp at the exit point.
constexpr int32_t kClipEventRangeIncludeStart = 1;
constexpr int32_t kClipEventRangeClampAtExit = 2;
constexpr int32_t kClipEventRangeNone = 128;

// Also the clip playable of the controller's state machine step: the step sets its clip, time and
// state settings, which then stand in for the script-visible speed, mirror, cycle offset, default
// writing and foot IK.
class AnimationClipPlayable : public AnimationPlayable, public StateClipPlayable
{
public:
    AnimationClipPlayable() = default;
    ~AnimationClipPlayable() override;

    void SetTime(double time) override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;
    void AdvanceLocalTime(double delta) override;

    bool IsRootMotionPassInert(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context) const override;
    void EvaluateRootMotion(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) override;
    void EvaluatePose(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) override;
    void GatherPlayables(dynamic_array<AnimationPlayable*>& playables) override;
    void AllocateEvaluationMemory(const AnimatorEvaluationSettings& settings) override;
    void DeallocateEvaluationMemory() override;
    void SetEventRangeFlags(int32_t flags) override { m_EventRangeFlags = flags; }
    void CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight) override;
    /// The same with the events of `clip`: a clip the state machines bound from a controller's
    /// table holds no clip object of its own, and its controller names it.
    void CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight, AnimationClip* clip);
    void GatherAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    Object* GetAnimationAsset() const override;

    /// The clip asset played: its events and the reference that keeps it loaded.
    void SetClipAsset(AnimationClip* clip);
    AnimationClip* GetClipAsset() const { return m_ClipAsset; }
    /// Normalized times that replace the played range for events (from below 0: none).
    void SetEventRange(float from, float to)
    {
        m_EventRangeFrom = from;
        m_EventRangeTo = to;
    }

    /// Another clip (null empties the playable) flags the memory stale; the same clip changes nothing.
    void SetClip(const AnimationSetClip* clip) override;
    const AnimationSetClip* GetClip() const override { return m_Clip; }
    bool PlaysAnimationClip() const override { return m_Clip != nullptr; }
    /// The state settings; from the first call on they drive the playable.
    StateClipSettings& Settings() override;
    bool IsStateDriven() const { return m_StateDriven; }
    /// The clip's length in seconds (0 without compiled data).
    float GetClipLength() const;

    float GetSpeedFactor() const { return m_SpeedFactor; }
    void SetSpeedFactor(float factor) { m_SpeedFactor = factor; }
    void SetMirror(bool mirror) { m_Mirror = mirror; }
    void SetCycleOffset(float offset) { m_CycleOffset = offset; }
    bool GetWriteDefaultValues() const { return m_WriteDefaultValues; }
    void SetWriteDefaultValues(bool write) { m_WriteDefaultValues = write; }
    bool GetApplyFootIK() const { return m_ApplyFootIK; }
    void SetApplyFootIK(bool apply) { m_ApplyFootIK = apply; }
    bool GetRemoveStartOffset() const { return m_RemoveStartOffset; }
    void SetRemoveStartOffset(bool remove) { m_RemoveStartOffset = remove; }
    int32_t GetAdvanceState() const { return m_AdvanceState; }
    int32_t GetEventRangeFlags() const { return m_EventRangeFlags; }
    float GetPreviousLocalTime() const { return m_PreviousTime; }
    /// The wrapped normalized time of the last sample.
    float GetNormalizedCycleTime() const { return m_NormalizedCycleTime; }

private:
    const ClipMuscleConstant* Compiled() const;
    /// Takes the state settings into the playable's own fields when the step drives it.
    void ApplyStateSettings();
    /// The clip time in seconds of normalized time `normalized`.
    float ClipTime(float normalized, bool negative, float& position) const;
    float NormalizedTime(double localTime) const;
    void SampleAt(float normalized, bool negative, float* values);
    /// The pose pass's human branch: the sampled muscles as the output's human pose.
    void EvaluateHumanPose(const ClipMuscleConstant& constant, double localTime, const AnimatorPassContext& context,
        AnimationNodeOutput& output);
    /// The gravity weight of this clip's root motion: its curve's value, else the clip's own rule.
    static float ClipGravityWeight(const ClipMuscleConstant& constant, const AnimatorEvaluationSettings& settings,
        const AnimatorPassContext& context, const AnimationNodeOutput& output);
    /// The root-motion pass's target step: where the matched body or goal stands at the target time,
    /// relative to the root of this frame, as the motion output's last transform.
    void EvaluateTarget(const ClipMuscleConstant& constant, const AnimatorEvaluationSettings& settings,
        const AnimatorPassContext& context, bool negative, float current, BlobAllocator& scratch, RootMotionOutput& motion);

    LabelBlobAllocator m_Allocator{kMemAnimation};
    const AnimationSetClip* m_Clip = nullptr;
    AnimationClip* m_ClipAsset = nullptr;
    float m_EventRangeFrom = -1.0f;
    float m_EventRangeTo = -1.0f;
    ClipSampleCache* m_Cache = nullptr;
    ClipSampleValues* m_Values = nullptr;
    RootMotionOutput* m_RootMotion = nullptr;
    float m_NormalizedCycleTime = 0.0f;
    float m_PreviousTime = 0.0f;
    float m_SpeedFactor = 1.0f;
    float m_CycleOffset = 0.0f;
    int32_t m_AdvanceState = kClipNotAdvanced;
    int32_t m_EventRangeFlags = kClipEventRangeNone;
    bool m_Mirror = false;
    bool m_WriteDefaultValues = true;
    bool m_ApplyFootIK = true;
    bool m_RemoveStartOffset = false;
    bool m_ClipHasRootMotion = false;
    bool m_TimeSetThisFrame = false;
    bool m_StateDriven = false;
    StateClipSettings m_StateSettings;
};
