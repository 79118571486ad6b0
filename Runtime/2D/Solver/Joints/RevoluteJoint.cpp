#include "Runtime/2D/Solver/Joints/RevoluteJoint.h"

#include "Runtime/2D/Solver/Common/SolverSettings.h"

namespace solver2d
{
b2RevoluteJoint::b2RevoluteJoint(const b2RevoluteJointDef* def)
    : b2AnchoredJoint(def, def->localAnchorA, def->localAnchorB),
      m_EnableMotor(def->enableMotor), m_MaxMotorTorque(def->maxMotorTorque), m_MotorSpeed(def->motorSpeed),
      m_EnableLimit(def->enableLimit), m_ReferenceAngle(def->referenceAngle), m_LowerAngle(def->lowerAngle),
      m_UpperAngle(def->upperAngle)
{
}

b2Vec2 b2RevoluteJoint::GetReactionForce(float inverseStepTime) const
{
    return {inverseStepTime * m_Impulse.x, inverseStepTime * m_Impulse.y};
}

float b2RevoluteJoint::GetReactionTorque(float inverseStepTime) const
{
    return inverseStepTime * m_Impulse.z;
}

float b2RevoluteJoint::GetJointAngle() const
{
    return m_BodyB->m_Sweep.endAngle - m_BodyA->m_Sweep.endAngle - m_ReferenceAngle;
}

float b2RevoluteJoint::GetJointSpeed() const
{
    return m_BodyB->m_AngularVelocity - m_BodyA->m_AngularVelocity;
}

void b2RevoluteJoint::SetEnableMotor(bool enable)
{
    WakeBodies();
    m_EnableMotor = enable;
}

void b2RevoluteJoint::SetMotorSpeed(float speed)
{
    WakeBodies();
    m_MotorSpeed = speed;
}

void b2RevoluteJoint::SetMaxMotorTorque(float torque)
{
    WakeBodies();
    m_MaxMotorTorque = torque;
}

void b2RevoluteJoint::SetEnableLimit(bool enable)
{
    if (enable == m_EnableLimit)
        return;
    WakeBodies();
    m_EnableLimit = enable;
    m_Impulse.z = 0.0f;
}

void b2RevoluteJoint::SetLimits(float lower, float upper)
{
    if (lower == m_LowerAngle && upper == m_UpperAngle)
        return;
    WakeBodies();
    m_LowerAngle = lower;
    m_Impulse.z = 0.0f;
    m_UpperAngle = upper;
}

void b2RevoluteJoint::PrepareVelocitySolve(const b2SolverContext& context)
{
    m_Terms.Read(m_BodyA, m_BodyB);
    const b2JointBodyTerms& t = m_Terms;
    float aA = context.positions[t.indexA].a;
    float aB = context.positions[t.indexB].a;
    b2Vec2 vA = context.velocities[t.indexA].v;
    float wA = context.velocities[t.indexA].w;
    b2Vec2 vB = context.velocities[t.indexB].v;
    float wB = context.velocities[t.indexB].w;

    m_RA = LeverArm(aA, m_LocalAnchorA, t.localCenterA);
    m_RB = LeverArm(aB, m_LocalAnchorB, t.localCenterB);
    float iA = t.invInertiaA, iB = t.invInertiaB;
    bool fixedRotation = iA + iB == 0.0f;

    m_K = PointMatrix33(t, m_RA, m_RB);

    m_MotorMass = iA + iB;
    if (m_MotorMass > 0.0f)
        m_MotorMass = 1.0f / m_MotorMass;
    if (!m_EnableMotor || fixedRotation)
        m_MotorImpulse = 0.0f;

    // Without the limit (or any rotation to limit) the limit impulse is kept as it was.
    if (m_EnableLimit && !fixedRotation)
        m_LimitState = UpdateLimitState(m_LimitState, aB - aA - m_ReferenceAngle, m_LowerAngle, m_UpperAngle,
            kEqualLimitsWidth, &m_Impulse.z);
    else
        m_LimitState = kLimitInactive;

    if (context.step.useWarmStart)
    {
        m_Impulse *= context.step.stepRatio;
        m_MotorImpulse *= context.step.stepRatio;
        ApplyPointAndAngularImpulse(t, {m_Impulse.x, m_Impulse.y}, m_MotorImpulse + m_Impulse.z, m_RA, m_RB, &vA, &wA,
            &vB, &wB);
    }
    else
    {
        m_Impulse = {0.0f, 0.0f, 0.0f};
        m_MotorImpulse = 0.0f;
    }
    context.velocities[t.indexA] = {vA, wA};
    context.velocities[t.indexB] = {vB, wB};
}

void b2RevoluteJoint::SolveVelocity(const b2SolverContext& context)
{
    const b2JointBodyTerms& t = m_Terms;
    b2Vec2 vA = context.velocities[t.indexA].v;
    float wA = context.velocities[t.indexA].w;
    b2Vec2 vB = context.velocities[t.indexB].v;
    float wB = context.velocities[t.indexB].w;
    float iA = t.invInertiaA, iB = t.invInertiaB;
    bool fixedRotation = iA + iB == 0.0f;

    if (m_EnableMotor && m_LimitState != kLimitEqual && !fixedRotation)
        SolveClampedAngularRow(t, m_MotorMass, wB - wA - m_MotorSpeed, context.step.stepTime * m_MaxMotorTorque,
            &m_MotorImpulse, &wA, &wB);

    if (m_EnableLimit && m_LimitState != kLimitInactive && !fixedRotation)
    {
        b2Vec2 cdot1 = vB + Cross(wB, m_RB) - vA - Cross(wA, m_RA);
        float cdot2 = wB - wA;
        b2Vec3 impulse = -m_K.Solve33({cdot1.x, cdot1.y, cdot2});

        if (m_LimitState == kLimitEqual)
        {
            m_Impulse += impulse;
        }
        else
        {
            // At a limit the angular impulse may only push away from it; when the full solve would
            // pull, the point rows are solved alone with the limit impulse released.
            float newImpulse = m_Impulse.z + impulse.z;
            bool pulls = m_LimitState == kLimitAtLower ? newImpulse < 0.0f : newImpulse > 0.0f;
            if (pulls)
            {
                b2Vec2 rhs = -cdot1 + m_Impulse.z * b2Vec2{m_K.col3.x, m_K.col3.y};
                b2Vec2 reduced = m_K.Solve22(rhs);
                impulse = {reduced.x, reduced.y, -m_Impulse.z};
                m_Impulse.x += reduced.x;
                m_Impulse.y += reduced.y;
                m_Impulse.z = 0.0f;
            }
            else
            {
                m_Impulse += impulse;
            }
        }

        ApplyPointAndAngularImpulse(t, {impulse.x, impulse.y}, impulse.z, m_RA, m_RB, &vA, &wA, &vB, &wB);
    }
    else
    {
        b2Vec2 cdot = vB + Cross(wB, m_RB) - vA - Cross(wA, m_RA);
        b2Vec2 impulse = m_K.Solve22(-cdot);
        m_Impulse.x += impulse.x;
        m_Impulse.y += impulse.y;
        ApplyPointImpulse(t, impulse, m_RA, m_RB, &vA, &wA, &vB, &wB);
    }

    context.velocities[t.indexA] = {vA, wA};
    context.velocities[t.indexB] = {vB, wB};
}

bool b2RevoluteJoint::SolvePosition(const b2SolverContext& context)
{
    const b2JointBodyTerms& t = m_Terms;
    b2Vec2 cA = context.positions[t.indexA].c;
    float aA = context.positions[t.indexA].a;
    b2Vec2 cB = context.positions[t.indexB].c;
    float aB = context.positions[t.indexB].a;
    float iA = t.invInertiaA, iB = t.invInertiaB;

    float angularError = 0.0f;
    if (m_EnableLimit && m_LimitState != kLimitInactive && iA + iB != 0.0f)
    {
        float angle = aB - aA - m_ReferenceAngle;
        float maxCorrection = gSolverSettings.maxAngularCorrection;
        float error;
        if (m_LimitState == kLimitEqual)
        {
            error = Clamp(angle - m_LowerAngle, -maxCorrection, maxCorrection);
            angularError = std::fabs(error);
        }
        else if (m_LimitState == kLimitAtLower)
        {
            error = angle - m_LowerAngle;
            angularError = -error;
            error = Clamp(error + kJointAngularTolerance, -maxCorrection, 0.0f);
        }
        else
        {
            error = angle - m_UpperAngle;
            angularError = error;
            error = Clamp(error - kJointAngularTolerance, 0.0f, maxCorrection);
        }
        float limitImpulse = -m_MotorMass * error;
        aA -= iA * limitImpulse;
        aB += iB * limitImpulse;
    }

    b2Vec2 rA = LeverArm(aA, m_LocalAnchorA, t.localCenterA);
    b2Vec2 rB = LeverArm(aB, m_LocalAnchorB, t.localCenterB);
    b2Vec2 error = cB + rB - cA - rA;
    float positionError = error.Length();
    b2Vec2 impulse = -Solve(PointMatrix22(t, rA, rB), error);
    ApplyPointImpulse(t, impulse, rA, rB, &cA, &aA, &cB, &aB);

    context.positions[t.indexA] = {cA, aA};
    context.positions[t.indexB] = {cB, aB};
    return positionError <= kJointLinearTolerance && angularError <= kJointAngularTolerance;
}
} // namespace solver2d
