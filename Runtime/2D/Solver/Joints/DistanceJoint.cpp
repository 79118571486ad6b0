/*
 * Solves one row along the line between the two anchors. PrepareVelocitySolve computes the
 * direction, lever arms, effective mass and spring terms, and SolveVelocity reuses them unchanged
 * in its passes while m_Impulse accumulates. SolvePosition then measures the geometry afresh and
 * removes leftover length error for a rigid joint. The accumulated impulse survives between steps
 * to warm start the next one.
 */
#include "Runtime/2D/Solver/Joints/DistanceJoint.h"

#include "Runtime/2D/Solver/Common/SolverSettings.h"

namespace solver2d
{
b2DistanceJoint::b2DistanceJoint(const b2DistanceJointDef* def)
    : b2AnchoredJoint(def, def->localAnchorA, def->localAnchorB),
      m_FrequencyHz(def->frequencyHz), m_DampingRatio(def->dampingRatio), m_Length(def->length)
{
}

// The accumulated impulse divided by the step time is the mean force over the step, directed along
// the last prepared m_U.
b2Vec2 b2DistanceJoint::GetReactionForce(float inverseStepTime) const
{
    return (inverseStepTime * m_Impulse) * m_U;
}

// The impulse acts along the line through both anchors, so the joint adds no separate torque.
float b2DistanceJoint::GetReactionTorque(float) const
{
    return 0.0f;
}

void b2DistanceJoint::PrepareVelocitySolve(const b2SolverContext& context)
{
    m_Terms.Read(m_BodyA, m_BodyB);
    const b2JointBodyTerms& t = m_Terms;
    b2Vec2 cA = context.positions[t.indexA].c;
    b2Vec2 cB = context.positions[t.indexB].c;
    b2Vec2 vA = context.velocities[t.indexA].v;
    float wA = context.velocities[t.indexA].w;
    b2Vec2 vB = context.velocities[t.indexB].v;
    float wB = context.velocities[t.indexB].w;

    m_RA = LeverArm(context.positions[t.indexA].a, m_LocalAnchorA, t.localCenterA);
    m_RB = LeverArm(context.positions[t.indexB].a, m_LocalAnchorB, t.localCenterB);
    m_U = cB + m_RB - cA - m_RA;
    float length = m_U.Length();
    // Anchors that nearly coincide give no usable direction. A zero m_U makes the row apply no
    // impulse, instead of dividing by a tiny length.
    if (length > kJointLinearTolerance)
        m_U *= 1.0f / length;
    else
        m_U = kVec2Zero;

    float crA = Cross(m_RA, m_U);
    float crB = Cross(m_RB, m_U);
    // The inverse mass felt along m_U. Two bodies of mass 2 with anchors at their centres give 0.5
    // + 0.5 = 1, so m_Mass is 1. A sum of 0 means neither body can respond, and m_Mass stays 0.
    float invMass = t.invMassA + t.invInertiaA * crA * crA + t.invMassB + t.invInertiaB * crB * crB;
    m_Mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    if (m_FrequencyHz > 0.0f)
    {
        // The spring is derived from the rigid mass, and only then does its softness enter the
        // inverse mass. Swapping the two would change the stiffness.
        b2SoftRow soft = SoftenRow(m_Mass, length - m_Length, m_FrequencyHz, m_DampingRatio, context.step.stepTime,
            b2GammaRule::kInvertWhenNonZero);
        m_Gamma = soft.gamma;
        m_Bias = soft.bias;
        invMass += m_Gamma;
        m_Mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;
    }
    else
    {
        m_Gamma = 0.0f;
        m_Bias = 0.0f;
    }

    if (context.step.useWarmStart)
    {
        // Rescales the old impulse to the new step length. Going from a step of 0.02 to 0.01 gives
        // a ratio of 50 * 0.01 = 0.5.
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

void b2DistanceJoint::SolveVelocity(const b2SolverContext& context)
{
    const b2JointBodyTerms& t = m_Terms;
    b2Vec2 vA = context.velocities[t.indexA].v;
    float wA = context.velocities[t.indexA].w;
    b2Vec2 vB = context.velocities[t.indexB].v;
    float wB = context.velocities[t.indexB].w;

    b2Vec2 vpA = vA + Cross(wA, m_RA);
    b2Vec2 vpB = vB + Cross(wB, m_RB);
    float cdot = Dot(m_U, vpB - vpA);
    // The gamma term uses the impulse accumulated so far, so a spring yields more as it is loaded.
    // For a rigid joint both extra terms are 0. The total is not clamped, so the joint can push as
    // well as pull.
    float impulse = -m_Mass * (cdot + m_Bias + m_Gamma * m_Impulse);
    m_Impulse += impulse;
    ApplyPointImpulse(t, impulse * m_U, m_RA, m_RB, &vA, &wA, &vB, &wB);

    context.velocities[t.indexA] = {vA, wA};
    context.velocities[t.indexB] = {vB, wB};
}

bool b2DistanceJoint::SolvePosition(const b2SolverContext& context)
{
    // A spring has no position correction.
    if (m_FrequencyHz > 0.0f)
        return true;

    const b2JointBodyTerms& t = m_Terms;
    b2Vec2 cA = context.positions[t.indexA].c;
    float aA = context.positions[t.indexA].a;
    b2Vec2 cB = context.positions[t.indexB].c;
    float aB = context.positions[t.indexB].a;

    // Position passes move the bodies, so arms and direction are recomputed here, while m_Mass is
    // kept from the preparation.
    b2Vec2 rA = LeverArm(aA, m_LocalAnchorA, t.localCenterA);
    b2Vec2 rB = LeverArm(aB, m_LocalAnchorB, t.localCenterB);
    b2Vec2 u = cB + rB - cA - rA;
    float length = u.Normalize();
    float maxCorrection = gSolverSettings.maxLinearCorrection;
    // Limits the correction of one pass. With a length of 1.5, a target of 1 and a maximum of 0.2,
    // the error used is 0.2 and later passes take up the rest.
    float error = Clamp(length - m_Length, -maxCorrection, maxCorrection);
    float impulse = -m_Mass * error;
    ApplyPointImpulse(t, impulse * u, rA, rB, &cA, &aA, &cB, &aB);

    context.positions[t.indexA] = {cA, aA};
    context.positions[t.indexB] = {cB, aB};
    return std::fabs(error) < kJointLinearTolerance;
}
} // namespace solver2d
