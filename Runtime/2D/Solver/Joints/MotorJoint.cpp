/*
 * Steers the offset and angle between two bodies through velocity impulses. PrepareVelocitySolve
 * measures once how far the pair is from its wanted offsets, and SolveVelocity turns that stored
 * error into a bias velocity, so it relies on the prepare having run. The accumulated impulses are
 * kept between steps, where they feed the warm start and the reaction force and torque.
 */
#include "Runtime/2D/Solver/Joints/MotorJoint.h"

namespace solver2d
{
b2MotorJoint::b2MotorJoint(const b2MotorJointDef* def)
    : b2Joint(def), m_LinearOffset(def->linearOffset), m_AngularOffset(def->angularOffset), m_MaxForce(def->maxForce),
      m_MaxTorque(def->maxTorque), m_CorrectionFactor(def->correctionFactor)
{
}

b2Vec2 b2MotorJoint::GetWorldAnchorA() const
{
    return m_BodyA->m_Pose.position;
}

b2Vec2 b2MotorJoint::GetWorldAnchorB() const
{
    return m_BodyB->m_Pose.position;
}

b2Vec2 b2MotorJoint::GetReactionForce(float inverseStepTime) const
{
    return inverseStepTime * m_LinearImpulse;
}

float b2MotorJoint::GetReactionTorque(float inverseStepTime) const
{
    return inverseStepTime * m_AngularImpulse;
}

void b2MotorJoint::SetLinearOffset(const b2Vec2& offset)
{
    // An exact compare, so setting the same offset again every frame does not keep the bodies
    // awake.
    if (offset.x == m_LinearOffset.x && offset.y == m_LinearOffset.y)
        return;
    WakeBodies();
    m_LinearOffset = offset;
}

void b2MotorJoint::SetAngularOffset(float offset)
{
    if (offset == m_AngularOffset)
        return;
    WakeBodies();
    m_AngularOffset = offset;
}

void b2MotorJoint::PrepareVelocitySolve(const b2SolverContext& context)
{
    m_Terms.Read(m_BodyA, m_BodyB);
    const b2JointBodyTerms& t = m_Terms;
    b2Vec2 cA = context.positions[t.indexA].c;
    float aA = context.positions[t.indexA].a;
    b2Vec2 cB = context.positions[t.indexB].c;
    float aB = context.positions[t.indexB].a;

    // The offsets are between the body origins, so the lever arms reach those.
    b2Rotation qA = b2Rotation::FromAngle(aA);
    m_RA = Rotate(qA, -t.localCenterA);
    m_RB = LeverArm(aB, kVec2Zero, t.localCenterB);
    // B's origin minus A's origin minus the turned offset: with A unturned at (0, 0), B at (3, 0)
    // and offset (2, 0), the error is (1, 0).
    m_LinearError = cB + m_RB - cA - m_RA - Rotate(qA, m_LinearOffset);
    // The difference is not wrapped, so a full extra turn of B counts as error.
    m_AngularError = aB - aA - m_AngularOffset;
    PrepareRelativeRows(t, context, m_RA, m_RB, &m_LinearMass, &m_AngularMass, &m_LinearImpulse, &m_AngularImpulse);
}

void b2MotorJoint::SolveVelocity(const b2SolverContext& context)
{
    const b2JointBodyTerms& t = m_Terms;
    b2Vec2 vA = context.velocities[t.indexA].v;
    float wA = context.velocities[t.indexA].w;
    b2Vec2 vB = context.velocities[t.indexB].v;
    float wB = context.velocities[t.indexB].w;
    float h = context.step.stepTime;
    float inverseH = context.step.inverseStepTime;

    // The offsets' errors measured at the step's start feed the rows as a share of a velocity.
    float angularCdot = wB - wA + inverseH * m_CorrectionFactor * m_AngularError;
    // At 60 steps a second, factor 0.3 and error 0.1, the bias is 60 * 0.3 * 0.1 = 1.8, which
    // removes 0.03 in one step.
    SolveClampedAngularRow(t, m_AngularMass, angularCdot, h * m_MaxTorque, &m_AngularImpulse, &wA, &wB);
    // Reads the turns the angular row has just changed, so it must follow that solve.
    b2Vec2 cdot = vB + Cross(wB, m_RB) - vA - Cross(wA, m_RA) + (inverseH * m_CorrectionFactor) * m_LinearError;
    SolveLimitedPointRows(t, m_LinearMass, cdot, h * m_MaxForce, m_RA, m_RB, &m_LinearImpulse, &vA, &wA, &vB, &wB);

    context.velocities[t.indexA] = {vA, wA};
    context.velocities[t.indexB] = {vB, wB};
}

bool b2MotorJoint::SolvePosition(const b2SolverContext&)
{
    return true;
}
} // namespace solver2d
