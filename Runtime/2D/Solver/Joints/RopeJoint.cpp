#include "Runtime/2D/Solver/Joints/RopeJoint.h"

#include "Runtime/2D/Solver/Common/SolverSettings.h"

namespace solver2d
{
b2RopeJoint::b2RopeJoint(const b2RopeJointDef* def)
    : b2AnchoredJoint(def, def->localAnchorA, def->localAnchorB),
      m_MaxLength(def->maxLength)
{
}

b2Vec2 b2RopeJoint::GetReactionForce(float inverseStepTime) const
{
    return (inverseStepTime * m_Impulse) * m_U;
}

float b2RopeJoint::GetReactionTorque(float) const
{
    return 0.0f;
}

void b2RopeJoint::PrepareVelocitySolve(const b2SolverContext& context)
{
    m_Terms.Read(m_BodyA, m_BodyB);
    const b2JointBodyTerms& t = m_Terms;
    b2Vec2 cA = context.positions[t.indexA].c;
    b2Vec2 cB = context.positions[t.indexB].c;

    m_RA = LeverArm(context.positions[t.indexA].a, m_LocalAnchorA, t.localCenterA);
    m_RB = LeverArm(context.positions[t.indexB].a, m_LocalAnchorB, t.localCenterB);
    m_U = cB + m_RB - cA - m_RA;
    m_CurrentLength = m_U.Length();
    m_State = m_CurrentLength - m_MaxLength > 0.0f ? kLimitAtUpper : kLimitInactive;

    // Coincident anchors give no direction to pull along: the rope rests this step.
    if (m_CurrentLength <= kJointLinearTolerance)
    {
        m_U = kVec2Zero;
        m_Mass = 0.0f;
        m_Impulse = 0.0f;
        return;
    }
    m_U *= 1.0f / m_CurrentLength;
    float crA = Cross(m_RA, m_U);
    float crB = Cross(m_RB, m_U);
    float invMass = t.invMassA + t.invInertiaA * crA * crA + t.invMassB + t.invInertiaB * crB * crB;
    m_Mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    b2Vec2 vA = context.velocities[t.indexA].v;
    float wA = context.velocities[t.indexA].w;
    b2Vec2 vB = context.velocities[t.indexB].v;
    float wB = context.velocities[t.indexB].w;
    if (context.step.useWarmStart)
    {
        m_Impulse *= context.step.stepRatio;
        ApplyPointImpulse(t, m_Impulse * m_U, m_RA, m_RB, &vA, &wA, &vB, &wB);
    }
    else
    {
        m_Impulse = 0.0f;
    }
    context.velocities[t.indexA] = {vA, wA};
    context.velocities[t.indexB] = {vB, wB};
}

void b2RopeJoint::SolveVelocity(const b2SolverContext& context)
{
    const b2JointBodyTerms& t = m_Terms;
    b2Vec2 vA = context.velocities[t.indexA].v;
    float wA = context.velocities[t.indexA].w;
    b2Vec2 vB = context.velocities[t.indexB].v;
    float wB = context.velocities[t.indexB].w;

    b2Vec2 vpA = vA + Cross(wA, m_RA);
    b2Vec2 vpB = vB + Cross(wB, m_RB);
    float slack = m_CurrentLength - m_MaxLength;
    float cdot = Dot(m_U, vpB - vpA);
    // While slack, the anchors may still part by the remaining slack within this step.
    if (slack < 0.0f)
        cdot += context.step.inverseStepTime * slack;
    float impulse = -m_Mass * cdot;
    float oldImpulse = m_Impulse;
    m_Impulse = std::fmin(0.0f, m_Impulse + impulse);
    impulse = m_Impulse - oldImpulse;
    ApplyPointImpulse(t, impulse * m_U, m_RA, m_RB, &vA, &wA, &vB, &wB);

    context.velocities[t.indexA] = {vA, wA};
    context.velocities[t.indexB] = {vB, wB};
}

bool b2RopeJoint::SolvePosition(const b2SolverContext& context)
{
    const b2JointBodyTerms& t = m_Terms;
    b2Vec2 cA = context.positions[t.indexA].c;
    float aA = context.positions[t.indexA].a;
    b2Vec2 cB = context.positions[t.indexB].c;
    float aB = context.positions[t.indexB].a;

    b2Vec2 rA = LeverArm(aA, m_LocalAnchorA, t.localCenterA);
    b2Vec2 rB = LeverArm(aB, m_LocalAnchorB, t.localCenterB);
    b2Vec2 u = cB + rB - cA - rA;
    float length = u.Normalize();
    float error = Clamp(length - m_MaxLength, 0.0f, gSolverSettings.maxLinearCorrection);
    float impulse = -m_Mass * error;
    ApplyPointImpulse(t, impulse * u, rA, rB, &cA, &aA, &cB, &aB);

    context.positions[t.indexA] = {cA, aA};
    context.positions[t.indexB] = {cB, aB};
    return length - m_MaxLength < kJointLinearTolerance;
}
} // namespace solver2d
