#pragma once
// What the Animator's output passes ask of an animation playable: its binding flags and their
// preparation, its two evaluations into a node result, the root-motion hook, the query that all
// its inputs answer, and its inputs. The animation playables derive from it; the passes walk
// their trees through it. One evaluation thread per playable tree.
#include <cstdint>

struct AnimatorEvaluationSettings;
struct AnimatorPassContext;
struct AnimatorNodeResult;

class AnimatorOutputPlayable
{
public:
    /// Its bindings must be released and prepared again.
    static constexpr uint8_t kRebind = 1;
    /// Its bindings are prepared.
    static constexpr uint8_t kBound = 2;
    /// Something below it changed since the last walk.
    static constexpr uint8_t kDirty = 4;
    /// Its root-motion preparation runs before the root-motion pass evaluates it.
    static constexpr uint8_t kRootMotionHook = 8;

    virtual ~AnimatorOutputPlayable() = default;

    virtual void EvaluatePose(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) = 0;
    virtual void EvaluateRootMotion(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) = 0;
    virtual void PrepareRootMotion() {}
    virtual void ReleaseBindings() {}
    /// Its evaluation memory for the Animator's layout.
    virtual void PrepareBindings(const AnimatorEvaluationSettings& settings) { (void)settings; }
    /// Whether every output it feeds may be evaluated as a whole: the OR of its inputs' answers.
    virtual bool QueryAllOutputs() const;
    virtual int32_t GetInputCount() const { return 0; }
    /// Null for a missing input.
    virtual AnimatorOutputPlayable* GetInput(int32_t index) const
    {
        (void)index;
        return nullptr;
    }

    uint8_t GetFlags() const { return m_Flags; }
    void SetFlags(uint8_t flags) { m_Flags = flags; }
    bool NeedsPreparation() const { return (m_Flags & kRebind) != 0 || (m_Flags & kBound) == 0; }

private:
    uint8_t m_Flags = kRebind;
};

/// Prepares a playable that needs it (release, prepare, rebind flag cleared, bound flag set), then
/// its inputs depth first in input order, clearing each playable's dirty flag once its inputs are
/// done.
void PrepareAnimationPlayableInputs(AnimatorOutputPlayable& playable, const AnimatorEvaluationSettings& settings);

/// The same walk for a family whose input operations are final and whose inputs are of its own
/// class: their calls are then direct and inline. The prepare step runs it over every tree every
/// frame, where going through the interface for each input cost more than the rest of the walk.
template<class FamilyPlayable>
void PrepareFamilyPlayableInputs(FamilyPlayable& playable, const AnimatorEvaluationSettings& settings);

/// The inputs' half of the walk: each input prepared depth first, then the dirty flag cleared.
template<class FamilyPlayable>
void WalkFamilyPlayableInputs(FamilyPlayable& playable, const AnimatorEvaluationSettings& settings)
{
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
        if (FamilyPlayable* input = playable.GetInput(i))
            PrepareFamilyPlayableInputs(*input, settings);
    playable.SetFlags(playable.GetFlags() & uint8_t(~AnimatorOutputPlayable::kDirty));
}

template<class FamilyPlayable>
void PrepareFamilyPlayableInputs(FamilyPlayable& playable, const AnimatorEvaluationSettings& settings)
{
    if (playable.NeedsPreparation())
    {
        playable.ReleaseBindings();
        playable.PrepareBindings(settings);
        playable.SetFlags(uint8_t((playable.GetFlags() & ~AnimatorOutputPlayable::kRebind) | AnimatorOutputPlayable::kBound));
    }
    WalkFamilyPlayableInputs(playable, settings);
}
