#pragma once
// Blends any number of animation inputs by their input weights. The weights are not normalised:
// a sum above 1 scales the values, a sum below 1 is completed from the default values (except for
// an additive evaluation). Rotations are summed sign-aligned and normalised; integers take the
// input of the largest weight, the earlier one on ties. One input at weight exactly 1 passes
// straight through. Scratch of the passes comes from "TempJobAlloc".
#include "Runtime/Animation/AnimationPlayables/AnimationPlayable.h"

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    AnimationMixerPlayable() = default;

    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;

    void EvaluateRootMotion(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) override;
    void EvaluatePose(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) override;
    bool IsRootMotionPassInert(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context) const override;

private:
    template<bool RootMotionPass>
    void Mix(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context, AnimatorNodeResult& target);
};
