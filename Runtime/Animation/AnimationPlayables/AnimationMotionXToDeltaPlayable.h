#pragma once
// Turns the absolute root transform its subtree produces into the frame's root-motion delta: the
// motion from the previous frame's root transform to this one's, as velocities. The first frame
// with valid root motion (and the first after a frame without) has no previous transform and so
// yields no delta. Its subtree is evaluated with the motion-X flag set.
#include "Runtime/Animation/AnimationPlayables/AnimationPlayable.h"
#include "Runtime/Animation/Blobs/Xform.h"

class AnimationMotionXToDeltaPlayable : public AnimationPlayable
{
public:
    AnimationMotionXToDeltaPlayable() = default;

    void EvaluatePose(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) override;
    bool RequiresMotionXToDelta() const override { return true; }

    bool IsPreviousValid() const { return m_PreviousValid; }

private:
    Xform m_PreviousMotionX;
    bool m_PreviousValid = false;
};
