/*
 * Turns a move to a target into a velocity that covers the distance in one fixed step, then gives
 * the body its own motion back. The Begin methods set the velocity aside, switch damping off and
 * raise a pending flag; the End methods act only while that flag is up, so a second call does
 * nothing. Two further methods shift or reset the stepped poses. The solver body is reached
 * through the owner, and a move does not begin without one.
 */
#include "Runtime/2D/Physics/Bodies/Rigidbody2DPoseRecord.h"

#include <cmath>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
using solver2d::b2Body;

float FixedStepLength()
{
    const TimeManager* time = GetTimeManager();
    // A zero length makes the Begin methods leave the velocity alone, which avoids a division by
    // zero.
    return time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
}

bool TurnsFreely(const b2Body& body)
{
    return body.m_Type != solver2d::kStaticBody && (body.m_Flags & b2Body::kFixedRotation) == 0;
}
} // namespace

void Rigidbody2DPoseRecord::ResetHistory(bool reset)
{
    historyValid = false;
    if (!reset)
        return;
    // With both poses equal, a blend between them shows no movement.
    previousPose = syncedPose;
    currentPose = syncedPose;
}

void Rigidbody2DPoseRecord::AdvanceHistory()
{
    previousPose = currentPose;
    historyValid = true;
}

void Rigidbody2DPoseRecord::BeginMovePosition(const Vector2f& target)
{
    b2Body* body = owner->GetBody();
    if (body == nullptr)
        return;
    // Saved for the first move only. A second one before the step would otherwise store the
    // driving velocity as the body's own.
    if (!movePositionPending)
        savedVelocity = Vector2f(body->m_LinearVelocity.x, body->m_LinearVelocity.y);
    const float step = FixedStepLength();
    if (body->m_Type != solver2d::kStaticBody && step > 0.0f)
    {
        // One unit to go in a step of 0.02 s gives 50 units per second.
        const solver2d::b2Vec2 v = {(target.x - body->m_Pose.position.x) / step,
            (target.y - body->m_Pose.position.y) / step};
        if (v.x * v.x + v.y * v.y > 0.0f)
            body->Wake();
        body->m_LinearVelocity = v;
    }
    // Damping would slow the body during the step and leave it short of the target.
    body->m_LinearDamping = 0.0f;
    movePositionPending = true;
}

void Rigidbody2DPoseRecord::BeginMoveRotation(float targetAngle)
{
    b2Body* body = owner->GetBody();
    if (body == nullptr)
        return;
    const float difference = targetAngle - body->GetAngle();
    // Sine and cosine drop whole turns, so the result lies within half a turn either way: from 0
    // to 350 degrees it turns by -10.
    const float turn = std::atan2(std::sin(difference), std::cos(difference));
    if (!moveRotationPending)
        savedAngularVelocity = body->m_AngularVelocity;
    const float step = FixedStepLength();
    if (TurnsFreely(*body) && step > 0.0f)
    {
        const float w = turn / step;
        if (w * w > 0.0f)
            body->Wake();
        body->m_AngularVelocity = w;
    }
    body->m_AngularDamping = 0.0f;
    moveRotationPending = true;
}

void Rigidbody2DPoseRecord::EndMovePosition()
{
    if (!movePositionPending)
        return;
    movePositionPending = false;
    b2Body* body = owner->GetBody();
    if (body == nullptr || body->m_Type == solver2d::kStaticBody)
        return;
    if (savedVelocity.x * savedVelocity.x + savedVelocity.y * savedVelocity.y > 0.0f)
        body->Wake();
    body->m_LinearVelocity = {savedVelocity.x, savedVelocity.y};
    // The drag is read from the component, so a change made during the move takes effect here.
    body->m_LinearDamping = owner->GetLinearDrag();
}

void Rigidbody2DPoseRecord::EndMoveRotation()
{
    if (!moveRotationPending)
        return;
    moveRotationPending = false;
    b2Body* body = owner->GetBody();
    if (body == nullptr || !TurnsFreely(*body))
        return;
    if (savedAngularVelocity * savedAngularVelocity > 0.0f)
        body->Wake();
    body->m_AngularVelocity = savedAngularVelocity;
    body->m_AngularDamping = owner->GetAngularDrag();
}
