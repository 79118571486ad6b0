/*
 * Applies a fixed offset to root motion after the subtree has produced it. The inputs write into
 * the target first, and EvaluateRootMotion then changes that same transform in place. The pose
 * pass is inherited unchanged.
 */
#include "Runtime/Animation/AnimationPlayables/AnimationOffsetPlayable.h"

#include <cmath>

#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"

AnimationOffsetPlayable::AnimationOffsetPlayable(const BlobFloat3& position, const BlobFloat4& rotation)
{
    SetPosition(position);
    SetRotation(rotation);
    SetPropagateSetTime(true);
}

ScriptingClassPtr AnimationOffsetPlayable::GetScriptClass() const
{
    return GetAnimationModuleClasses().animationOffsetPlayable;
}

bool AnimationOffsetPlayable::IsOfType(ScriptingClassPtr klass) const
{
    return klass == GetAnimationModuleClasses().animationOffsetPlayable || Playable::IsOfType(klass);
}

BlobFloat4 AnimationOffsetPlayable::GetRotation() const
{
    const float lengthSquared = QuaternionDot(m_Rotation, m_Rotation);
    // Written as a negated comparison so that a NaN length also yields the identity. A stored (0,
    // 0, 0, 2) passes with squared length 4 and returns (0, 0, 0, 1).
    if (!(lengthSquared > 1e-30f))
        return BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f};
    const float length = std::sqrt(lengthSquared);
    return BlobFloat4{m_Rotation.x / length, m_Rotation.y / length, m_Rotation.z / length, m_Rotation.w / length};
}

void AnimationOffsetPlayable::EvaluateRootMotion(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
    AnimatorNodeResult& target)
{
    AnimationPlayable::EvaluateRootMotion(settings, context, target);
    if (target.output->rootMotion.IsNull())
        return;
    // The normalised rotation: an unnormalised one would scale the positions it turns.
    const BlobFloat4 rotation = GetRotation();
    Xform& motionX = target.output->rootMotion->motionX;
    // Rotation comes before the move: with a quarter turn about y and position (5, 0, 0), a root
    // at (0, 0, 1) goes to (6, 0, 0).
    motionX.t = Float3Add(QuaternionRotate(rotation, motionX.t), m_Position);
    // The offset stands on the left, as a parent's rotation does.
    motionX.q = QuaternionMultiply(rotation, motionX.q);
}
