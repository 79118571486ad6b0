/*
 * Drives the relative spin and the relative anchor velocity of two bodies towards zero with
 * impulses capped per step. PrepareVelocitySolve must run first, because it stores the arms and
 * masses that the velocity passes reuse and warm starts the accumulated impulses.
 */
#include "Runtime/2D/Solver/Joints/FrictionJoint.h"

namespace solver2d
{
b2FrictionJoint::b2FrictionJoint(const b2FrictionJointDef* def)
    : b2AnchoredJoint(def, def->localAnchorA, def->localAnchorB),
      m_MaxForce(def->maxForce), m_MaxTorque(def->maxTorque)
{
}

b2Vec2 b2FrictionJoint::GetReactionForce(float inverseStepTime) const
{
    return inverseStepTime * m_LinearImpulse;
}

float b2FrictionJoint::GetReactionTorque(float inverseStepTime) const
{
    return inverseStepTime * m_AngularImpulse;
}

void b2FrictionJoint::PrepareVelocitySolve(const b2SolverContext& context)
{
    m_Terms.Read(m_BodyA, m_BodyB);
    const b2JointBodyTerms& t = m_Terms;
    m_RA = LeverArm(context.positions[t.indexA].a, m_LocalAnchorA, t.localCenterA);
    m_RB = LeverArm(context.positions[t.indexB].a, m_LocalAnchorB, t.localCenterB);
    PrepareRelativeRows(t, context, m_RA, m_RB, &m_LinearMass, &m_AngularMass, &m_LinearImpulse, &m_AngularImpulse);
}

void b2FrictionJoint::SolveVelocity(const b2SolverContext& context)
{
    const b2JointBodyTerms& t = m_Terms;
    b2Vec2 vA = context.velocities[t.indexA].v;
    float wA = context.velocities[t.indexA].w;
    b2Vec2 vB = context.velocities[t.indexB].v;
    float wB = context.velocities[t.indexB].w;
    float h = context.step.stepTime;

    // Multiplying by h turns a torque or force limit into an impulse limit: a torque of 10 over
    // 0.02 allows 0.2. The angular row goes first, and the point velocity below is computed from
    // the spins it has just changed.
    SolveClampedAngularRow(t, m_AngularMass, wB - wA, h * m_MaxTorque, &m_AngularImpulse, &wA, &wB);
    b2Vec2 cdot = vB + Cross(wB, m_RB) - vA - Cross(wA, m_RA);
    SolveLimitedPointRows(t, m_LinearMass, cdot, h * m_MaxForce, m_RA, m_RB, &m_LinearImpulse, &vA, &wA, &vB, &wB);

    context.velocities[t.indexA] = {vA, wA};
    context.velocities[t.indexB] = {vB, wB};
}

bool b2FrictionJoint::SolvePosition(const b2SolverContext&)
{
    // There is no position error to remove, and answering true keeps this joint from holding up
    // the island's position loop or its sleep.
    return true;
}
} // namespace solver2d
