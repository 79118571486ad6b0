/*
 * Lets the subtree fill the shared output, then rewrites the output's velocities in place from the
 * transform kept since the last evaluation, so each result depends on the call before it.
 */
#include "Runtime/Animation/AnimationPlayables/AnimationMotionXToDeltaPlayable.h"

#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/ClipEvaluation/RootMotionBlending.h"
#include "Runtime/Animation/Math/XformMath.h"

void AnimationMotionXToDeltaPlayable::EvaluatePose(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
    AnimatorNodeResult& target)
{
    // The flag is set on a copy, so the caller's context reaches its other playables unchanged.
    AnimatorPassContext subtree = context;
    subtree.motionXToDelta = true;
    AnimationPlayable::EvaluatePose(settings, subtree, target);

    AnimationNodeOutput& output = *target.output;
    if (output.rootMotion.IsNull())
        return;
    const bool hadPrevious = m_PreviousValid;
    // A frame without root motion clears the flag, which keeps a stale transform from being used
    // as the start of the next delta.
    m_PreviousValid = output.hasRootMotion != 0;
    if (!m_PreviousValid)
        return;
    RootMotionOutput& motion = *output.rootMotion;
    const Xform current = motion.motionX;
    if (hadPrevious)
    {
        const float deltaTime = context.input != nullptr ? context.input->deltaTime : 0.0f;
        motion.deltaTime = BlobFloat4{deltaTime, 0.0f, 0.0f, 0.0f};
        const BlobFloat4 inverse = QuaternionConjugate(m_PreviousMotionX.q);
        Xform delta;
        delta.q = QuaternionMultiply(inverse, current.q);
        // The step is expressed in the previous frame's axes: after a quarter turn about y, a
        // world step of (1, 0, 0) becomes (0, 0, 1).
        delta.t = QuaternionRotate(inverse, Float3Sub(current.t, m_PreviousMotionX.t));
        SetVelocitiesFromDelta(motion, delta);
        // Inside the graph the velocities carry the step's motion unless the Animator blends
        // velocities as they are.
        const bool keepVelocities = context.input != nullptr && context.input->linearVelocityBlending != 0;
        if (!keepVelocities)
            for (BlobFloat4* v : {&motion.velocity, &motion.angularVelocity})
            {
                v->x *= deltaTime;
                v->y *= deltaTime;
                v->z *= deltaTime;
            }
    }
    // Stored last, because the delta above still needs the old value.
    m_PreviousMotionX = current;
}
