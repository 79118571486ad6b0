// The root-motion pass of the prepare step and the built-in root motion. Scripts may take the
// motion over (OnAnimatorMove, OnStateMove); the body components (rigid bodies, the character
// controller) take the built-in move before the Transform would, so that physics moves the body
// as motion rather than as a jump.
#include <cmath>

#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/AnimatorJobs.h"
#include "Runtime/Animation/Components/AnimatorJobsTransforms.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Controllers/StateMachineBehaviourPlayer.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Messages/RootMotionData.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeFlags.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"

namespace
{
// The same update mode that Transfer selects when older data asks for animation in the physics
// step.
constexpr int32_t kRootMotionAnimatePhysicsMode = 1;
constexpr uint32_t kRootMotionDestroyRestriction = 1;

// Recording at a negative speed counts as playback too; recording at speed 0 does not.
bool InRecorderPlayback(const Animator& animator)
{
    const int32_t mode = animator.GetRecorderMode();
    return mode == Animator::kRecorderPlayback || (mode == Animator::kRecorderRecord && animator.GetSpeed() < 0.0f);
}

// An exact comparison without tolerance: even the smallest component counts as motion.
bool AnyNonZero(const Vector3f& v)
{
    return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f;
}

uint32_t AnnouncedFlags(int32_t updateMode)
{
    // Position and rotation are announced together, even when only one of them changed.
    return kTransformPositionChanged | kTransformRotationChanged |
        (updateMode == kRootMotionAnimatePhysicsMode ? uint32_t(kAnimatedWithPhysics) : 0u);
}

bool SendStateMoveMessages(Animator& animator)
{
    // The bit is added to the restrictions already in force. Afterwards the saved flags are put
    // back instead of the bit being cleared, so a restriction set by an outer caller survives.
    const uint32_t previous = SetDestroyRestrictionFlags(GetDestroyRestrictionFlags() | kRootMotionDestroyRestriction);
    const bool ran = animator.DispatchBehaviours(kMessageOnStateMove);
    SetDestroyRestrictionFlags(previous);
    return ran;
}
} // namespace

// Places the Transform at the evaluated root pose held in the scratch memory. True means that the
// pose changed and was announced; missing data and an unchanged pose both give false.
bool Animator::WriteScratchRootToTransform()
{
    const AvatarMemory* scratch = m_Evaluation.m_Scratch;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (scratch == nullptr || transform == nullptr || transform->GetHierarchy() == nullptr)
        return false;
    const Vector3f position(scratch->m_AvatarX.t.x, scratch->m_AvatarX.t.y, scratch->m_AvatarX.t.z);
    const Quaternionf rotation(scratch->m_AvatarX.q.x, scratch->m_AvatarX.q.y, scratch->m_AvatarX.q.z, scratch->m_AvatarX.q.w);
    // The handle write only flags the change systems, so the change message has to be sent
    // separately below, and only when something changed.
    if (!TransformHandleSetPositionAndRotation(transform->GetTransformAccess(), position, rotation, m_RootMotionChangeSystems))
        return false;
    transform->SendTransformChanged(AnnouncedFlags(m_UpdateMode));
    return true;
}

void Animator::ApplyBuiltinRootMotion()
{
    // Works only inside the root-motion pass. The pass sets the flag before it sends
    // OnAnimatorMove, so a script may call this from that message; a call at another time does
    // nothing.
    if (InRecorderPlayback(*this) || !HasStateFlag(kAnimatorInRootMotionPass) || !IsInitialized())
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    RootMotionData motion;
    motion.deltaPosition = m_DeltaPosition;
    if (const AvatarMemory* scratch = m_Evaluation.m_Scratch)
        motion.targetRotation = QuaternionNormalizeSafe(
            Quaternionf(scratch->m_AvatarX.q.x, scratch->m_AvatarX.q.y, scratch->m_AvatarX.q.z, scratch->m_AvatarX.q.w));
    // Only a human's pose tells where its body is against the ground; a generic hierarchy's motion
    // is taken as it is.
    const AvatarOutput* pose = m_Evaluation.m_PoseMemory;
    motion.gravityWeight = pose != nullptr && !pose->humanPose.IsNull() ? GetGravityWeight() : 0.0f;
    motion.handled = false;
    // The message carries the address of the local motion, so receivers may use it only during the
    // send. Their answer comes back through its handled field.
    MessageData data = MessageData::Make(g_OnAnimatorMoveBuiltinMessage.m_ParameterType, &motion);
    gameObject->SendMessageToComponents(g_OnAnimatorMoveBuiltinMessage, data);
    // The Transform is the fallback when no component took the move. With both velocities exactly
    // zero it is left untouched.
    if (!motion.handled && (AnyNonZero(m_Velocity) || AnyNonZero(m_AngularVelocity)))
        WriteScratchRootToTransform();
}

// Runs the pass for one Animator: playback writes the recorded root directly; otherwise scripts
// are asked first, then either the motion's pose is written or the built-in move is applied. Root
// values from the curves follow unless a branch has ruled them out.
void Animator::RunRootMotionPassForJob(const AnimatorJob& job)
{
    // The flag and the system mask must be set before any message goes out, because
    // ApplyBuiltinRootMotion tests the one and the Transform writes pass on the other.
    SetStateFlag(kAnimatorInRootMotionPass, true);
    m_RootMotionChangeSystems = job.changeSystemMask;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;

    bool writeRootValues = true;
    if (InRecorderPlayback(*this))
    {
        // Playback sends no move messages. It leaves writeRootValues set, so the curves' root
        // values are still considered below.
        if (m_ApplyRootMotion)
            WriteScratchRootToTransform();
    }
    else
    {
        bool taken = false;
        if (gameObject != nullptr && gameObject->HandlesMessage(g_OnAnimatorMoveMessage))
        {
            // The id is read before the message, while this object certainly exists. If the
            // Animator is gone afterwards the method returns at once, without resetting the flag
            // or the mask, since both are members of the destroyed object.
            const int32_t id = GetInstanceID();
            MessageData data;
            gameObject->SendMessageToComponents(g_OnAnimatorMoveMessage, data);
            // Immediate destruction is allowed in the message: the script may have destroyed this
            // Animator.
            if (!IsStillRegistered(id, *this))
                return;
            taken = true;
        }
        // State behaviours get their message even when OnAnimatorMove has already taken the
        // motion; either one is enough to suppress the built-in move.
        if (m_HasStateMachineBehaviours)
            taken |= SendStateMoveMessages(*this);

        // Tested after the messages because a script may have cleared the evaluation, for instance
        // by deactivating the object. Nothing is left to write then.
        if (!IsInitialized())
        {
            writeRootValues = false;
        }
        else
        {
            const AvatarOutput* pose = m_Evaluation.m_PoseMemory;
            const RootMotionOutput* motion = pose != nullptr && !pose->rootMotion.IsNull() ? pose->rootMotion.Get() : nullptr;
            const bool rootCurves = motion != nullptr && m_PlayableContext.m_HasRootCurves;
            // This branch looks at neither taken nor m_ApplyRootMotion: converted motion is
            // written even if a script handled the move.
            if (m_PlayableContext.m_MotionToDelta && (rootCurves || m_PlayableContext.m_IsHuman) && motion != nullptr &&
                transform != nullptr)
            {
                // The playables turned absolute root curves into this frame's motion: the root takes
                // the motion's pose as its local pose.
                const Xform& root = motion->rootX;
                transform->WriteLocalPosition(Vector3f(root.t.x, root.t.y, root.t.z), m_RootMotionChangeSystems);
                transform->WriteLocalRotation(
                    QuaternionNormalizeSafe(Quaternionf(root.q.x, root.q.y, root.q.z, root.q.w)), m_RootMotionChangeSystems);
                // Without curve bindings or values there is no WriteRoot call, so the changes made
                // by the two writes above are sent directly.
                if (m_Evaluation.m_CurveBindings != nullptr && !pose->values.IsNull())
                    m_Evaluation.m_CurveBindings->WriteRoot(*pose->values, *transform, true, m_UpdateMode == kRootMotionAnimatePhysicsMode);
                else
                    SendRootChanges(*transform, m_UpdateMode == kRootMotionAnimatePhysicsMode);
                // The root has its pose already; the general root write below must not go over it.
                writeRootValues = false;
            }
            else if (!taken && m_ApplyRootMotion)
            {
                ApplyBuiltinRootMotion();
            }
        }
    }

    // Initialization is tested once more, since the built-in move sends a message as well and its
    // receivers may have changed the Animator.
    if (writeRootValues && IsInitialized() && transform != nullptr && m_Evaluation.m_CurveBindings != nullptr)
    {
        const AvatarOutput* pose = m_Evaluation.m_PoseMemory;
        AnimatorBindingSet& bindings = *m_Evaluation.m_CurveBindings;
        if (pose != nullptr && !pose->values.IsNull() && bindings.BindsRoot(m_ApplyRootMotion))
            bindings.WriteRoot(*pose->values, *transform, m_ApplyRootMotion, m_UpdateMode == kRootMotionAnimatePhysicsMode);
    }
    // Cleared so that a later root write does not flag the systems of a job that has finished.
    m_RootMotionChangeSystems = 0;
    SetStateFlag(kAnimatorInRootMotionPass, false);
}
