#include "Runtime/2D/Solver/Joints/WeldJoint.h"

namespace solver2d
{
b2WeldJoint::b2WeldJoint(const b2WeldJointDef* def)
    : b2AnchoredJoint(def, def->localAnchorA, def->localAnchorB),
      m_FrequencyHz(def->frequencyHz), m_DampingRatio(def->dampingRatio), m_ReferenceAngle(def->referenceAngle)
{
}

b2Vec2 b2WeldJoint::GetReactionForce(float inverseStepTime) const
{
    return {inverseStepTime * m_Impulse.x, inverseStepTime * m_Impulse.y};
}

float b2WeldJoint::GetReactionTorque(float inverseStepTime) const
{
    return inverseStepTime * m_Impulse.z;
}

void b2WeldJoint::PrepareVelocitySolve(const b2SolverContext& context)
{
    m_Terms.Read(m_BodyA, m_BodyB);
    const b2JointBodyTerms& t = m_Terms;
    float aA = context.positions[t.indexA].a;
    float aB = context.positions[t.indexB].a;
    b2Vec2 vA = context.velocities[t.indexA].v;
    float wA = context.velocities[t.indexA].w;
    b2Vec2 vB = context.velocities[t.indexB].v;
    float wB = context.velocities[t.indexB].w;
    float iA = t.invInertiaA, iB = t.invInertiaB;

    m_RA = LeverArm(aA, m_LocalAnchorA, t.localCenterA);
    m_RB = LeverArm(aB, m_LocalAnchorB, t.localCenterB);
    b2Matrix33 k = PointMatrix33(t, m_RA, m_RB);

    if (m_FrequencyHz > 0.0f)
    {
        k.GetInverse22(&m_Mass);
        float invM = iA + iB;
        float m = invM > 0.0f ? 1.0f / invM : 0.0f;
        b2SoftRow soft = SoftenRow(m, aB - aA - m_ReferenceAngle, m_FrequencyHz, m_DampingRatio,
            context.step.stepTime, b2GammaRule::kInvertWhenNonZero);
        m_Gamma = soft.gamma;
        m_Bias = soft.bias;
        invM += m_Gamma;
        m_Mass.col3.z = invM != 0.0f ? 1.0f / invM : 0.0f;
    }
    else
    {
        // Without rotational inertia the angular row is singular; the point rows stand alone.
        if (k.col3.z == 0.0f)
            k.GetInverse22(&m_Mass);
        else
            k.GetSymInverse33(&m_Mass);
        m_Gamma = 0.0f;
        m_Bias = 0.0f;
    }

    if (context.step.useWarmStart)
    {
        m_Impulse *= context.step.stepRatio;
        ApplyPointAndAngularImpulse(t, {m_Impulse.x, m_Impulse.y}, m_Impulse.z, m_RA, m_RB, &vA, &wA, &vB, &wB);
    }
    else
    {
        m_Impulse = {0.0f, 0.0f, 0.0f};
    }
    context.velocities[t.indexA] = {vA, wA};
    context.velocities[t.indexB] = {vB, wB};
}

void b2WeldJoint::SolveVelocity(const b2SolverContext& context)
{
    const b2JointBodyTerms& t = m_Terms;
    b2Vec2 vA = context.velocities[t.indexA].v;
    float wA = context.velocities[t.indexA].w;
    b2Vec2 vB = context.velocities[t.indexB].v;
    float wB = context.velocities[t.indexB].w;
    float iA = t.invInertiaA, iB = t.invInertiaB;

    if (m_FrequencyHz > 0.0f)
    {
        float cdot2 = wB - wA;
        float impulse2 = -m_Mass.col3.z * (cdot2 + m_Bias + m_Gamma * m_Impulse.z);
        m_Impulse.z += impulse2;
        wA -= iA * impulse2;
        wB += iB * impulse2;

        b2Vec2 cdot1 = vB + Cross(wB, m_RB) - vA - Cross(wA, m_RA);
        b2Vec2 impulse1 = -Mul22(m_Mass, cdot1);
        m_Impulse.x += impulse1.x;
        m_Impulse.y += impulse1.y;
        ApplyPointImpulse(t, impulse1, m_RA, m_RB, &vA, &wA, &vB, &wB);
    }
    else
    {
        b2Vec2 cdot1 = vB + Cross(wB, m_RB) - vA - Cross(wA, m_RA);
        float cdot2 = wB - wA;
        b2Vec3 impulse = -Mul(m_Mass, {cdot1.x, cdot1.y, cdot2});
        m_Impulse += impulse;
        ApplyPointAndAngularImpulse(t, {impulse.x, impulse.y}, impulse.z, m_RA, m_RB, &vA, &wA, &vB, &wB);
    }

    context.velocities[t.indexA] = {vA, wA};
    context.velocities[t.indexB] = {vB, wB};
}

bool b2WeldJoint::SolvePosition(const b2SolverContext& context)
{
    const b2JointBodyTerms& t = m_Terms;
    b2Vec2 cA = context.positions[t.indexA].c;
    float aA = context.positions[t.indexA].a;
    b2Vec2 cB = context.positions[t.indexB].c;
    float aB = context.positions[t.indexB].a;

    b2Vec2 rA = LeverArm(aA, m_LocalAnchorA, t.localCenterA);
    b2Vec2 rB = LeverArm(aB, m_LocalAnchorB, t.localCenterB);
    b2Matrix33 k = PointMatrix33(t, rA, rB);
    float positionError;
    float angularError;

    if (m_FrequencyHz > 0.0f)
    {
        // The spring owns the angle; only the point is corrected.
        b2Vec2 c1 = cB + rB - cA - rA;
        positionError = c1.Length();
        angularError = 0.0f;
        b2Vec2 p = -k.Solve22(c1);
        ApplyPointImpulse(t, p, rA, rB, &cA, &aA, &cB, &aB);
    }
    else
    {
        b2Vec2 c1 = cB + rB - cA - rA;
        float c2 = aB - aA - m_ReferenceAngle;
        positionError = c1.Length();
        angularError = std::fabs(c2);
        b2Vec3 impulse;
        if (k.col3.z > 0.0f)
        {
            impulse = -k.Solve33({c1.x, c1.y, c2});
        }
        else
        {
            b2Vec2 impulse2 = -k.Solve22(c1);
            impulse = {impulse2.x, impulse2.y, 0.0f};
        }
        ApplyPointAndAngularImpulse(t, {impulse.x, impulse.y}, impulse.z, rA, rB, &cA, &aA, &cB, &aB);
    }

    context.positions[t.indexA] = {cA, aA};
    context.positions[t.indexB] = {cB, aB};
    return positionError <= kJointLinearTolerance && angularError <= kJointAngularTolerance;
}
} // namespace solver2d
