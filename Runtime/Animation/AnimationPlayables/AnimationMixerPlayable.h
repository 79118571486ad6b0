#pragma once
// Blends any number of animation inputs by their input weights. The weights are not normalised:
// a sum above 1 scales the values, a sum below 1 is completed from the default values (except for
// an additive evaluation). Rotations are summed sign-aligned and normalised; integers take the
// input of the largest weight, the earlier one on ties. One input at weight exactly 1 passes
// straight through. The blend's temporaries are the mixer's evaluation memory, made once for the
// Animator's layout; other scratch of the passes comes from "TempJobAlloc".
#include "Runtime/Animation/AnimationPlayables/AnimationPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableAllocator.h"

struct ValueArrayConstant;
struct ValueArrayWeight;

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    AnimationMixerPlayable() = default;
    ~AnimationMixerPlayable() override;

    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;

    void EvaluateRootMotion(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) override;
    void EvaluatePose(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) override;
    bool IsRootMotionPassInert(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context) const override;
    void AllocateEvaluationMemory(const AnimatorEvaluationSettings& settings) override;
    void DeallocateEvaluationMemory() override;

private:
    /// The kept temporaries when they were made for these settings, else false.
    bool TemporariesFit(const AnimatorEvaluationSettings& settings) const;

    template<bool RootMotionPass>
    void Mix(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context, AnimatorNodeResult& target);

    // What each input is evaluated into and the blend's weights, with the settings they fit.
    AnimationNodeOutput* m_Temporary = nullptr;
    ValueArrayWeight* m_Weights = nullptr;
    const ValueArrayConstant* m_TemporaryLayout = nullptr;
    bool m_TemporaryRootMotion = false;
    bool m_TemporaryHuman = false;
    bool m_TemporaryNoBaseHumanPose = false;
    LabelBlobAllocator m_Allocator{kMemAnimation};
};
