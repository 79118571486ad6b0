/*
 * Checks each joint's reaction over the last step against its two break limits and, when one is
 * exceeded, tells the GameObject first and destroys the joint afterwards. The joint must therefore
 * outlive its own message, and its state is looked up again once scripts have run.
 */
#include "Runtime/2D/Physics/Joints/JointBreaking.h"

#include <cmath>
#include <limits>

#include "Runtime/2D/Physics/Joints/Joint2D.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"

namespace
{
constexpr float kUnbreakable = std::numeric_limits<float>::infinity();
constexpr uint32_t kJointBreakRefusesImmediateDestruction = 1u;

// The comparison is strict: a reaction of (3, 4) has length 5, which breaks a limit of 4.9 but not
// one of 5. A step too short to measure gives a zero reaction, so even a limit of 0 holds.
bool IsOverloaded(const Joint2D& joint, float step)
{
    const float force = joint.GetBreakForce();
    if (force != kUnbreakable)
    {
        const Vector2f reaction = joint.GetReactionForce(step);
        if (std::sqrt(reaction.x * reaction.x + reaction.y * reaction.y) > force)
            return true;
    }
    // A torque in the negative sense loads the joint as much as one in the positive sense.
    const float torque = joint.GetBreakTorque();
    return torque != kUnbreakable && std::fabs(joint.GetReactionTorque(step)) > torque;
}

void Break(Joint2D& joint)
{
    GameObject* gameObject = joint.GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // Read before the message, because afterwards the joint may no longer exist to be asked.
    const int32_t id = joint.GetInstanceID();
    const uint32_t previous =
        SetDestroyRestrictionFlags(GetDestroyRestrictionFlags() | kJointBreakRefusesImmediateDestruction);
    MessageData data = MessageData::Make(g_OnJointBreak2DMessage.m_ParameterType, static_cast<Object*>(&joint));
    gameObject->SendMessageToComponents(g_OnJointBreak2DMessage, data);
    // Puts back the saved flags instead of clearing the bit, so a restriction already in force
    // outside this call survives.
    SetDestroyRestrictionFlags(previous);
    // A script may have destroyed the joint (or its GameObject) already.
    if (!IsStillRegistered(id, joint) || joint.GetGameObjectPtr() == nullptr)
        return;
    DestroyObject(&joint, true);
}
} // namespace

void BreakOverloadedJoints2D(Physics2DList<Joint2D>& joints, float step)
{
    joints.ForEach([step](Joint2D& joint) {
        if (IsOverloaded(joint, step))
            Break(joint);
    });
}
