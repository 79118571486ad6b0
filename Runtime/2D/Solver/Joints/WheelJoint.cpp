#include "Runtime/2D/Solver/Joints/WheelJoint.h"

namespace solver2d
{
void b2WheelJointDef::SetFromWorldAnchors(b2Body* a, b2Body* b, const b2Vec2& worldAnchor, const b2Vec2& worldAxis)
{
    bodyA = a;
    bodyB = b;
    localAnchorA = InvApply(a->m_Pose, worldAnchor);
    localAnchorB = InvApply(b->m_Pose, worldAnchor);
    localAxisA = InvRotate(a->m_Pose.rotation, worldAxis);
}

b2WheelJoint::b2WheelJoint(const b2WheelJointDef* def)
    : b2AnchoredJoint(def, def->localAnchorA, def->localAnchorB),
      m_FrequencyHz(def->frequencyHz), m_DampingRatio(def->dampingRatio), m_LocalXAxisA(def->localAxisA),
      m_LocalYAxisA({-def->localAxisA.y, def->localAxisA.x}), m_MaxMotorTorque(def->maxMotorTorque),
      m_MotorSpeed(def->motorSpeed), m_EnableMotor(def->enableMotor)
{
}

b2Vec2 b2WheelJoint::GetReactionForce(float inverseStepTime) const
{
    return inverseStepTime * (m_Impulse * m_Ay + m_SpringImpulse * m_Ax);
}

float b2WheelJoint::GetReactionTorque(float inverseStepTime) const
{
    return inverseStepTime * m_MotorImpulse;
}

float b2WheelJoint::GetJointTranslation() const
{
    return AxisJointTranslation(m_BodyA, m_BodyB, m_LocalAnchorA, m_LocalAnchorB, m_LocalXAxisA);
}

float b2WheelJoint::GetJointLinearSpeed() const
{
    return AxisJointSpeed(m_BodyA, m_BodyB, m_LocalAnchorA, m_LocalAnchorB, m_LocalXAxisA);
}

float b2WheelJoint::GetJointAngle() const
{
    return m_BodyB->m_Sweep.endAngle - m_BodyA->m_Sweep.endAngle;
}

float b2WheelJoint::GetJointSpeed() const
{
    return m_BodyB->m_AngularVelocity - m_BodyA->m_AngularVelocity;
}

void b2WheelJoint::SetEnableMotor(bool enable)
{
    WakeBodies();
    m_EnableMotor = enable;
}

void b2WheelJoint::SetMotorSpeed(float speed)
{
    WakeBodies();
    m_MotorSpeed = speed;
}

void b2WheelJoint::SetMaxMotorTorque(float torque)
{
    WakeBodies();
    m_MaxMotorTorque = torque;
}

void b2WheelJoint::PrepareVelocitySolve(const b2SolverContext& context)
{
    m_Terms.Read(m_BodyA, m_BodyB);
    const b2JointBodyTerms& t = m_Terms;
    b2Vec2 cA = context.positions[t.indexA].c;
    float aA = context.positions[t.indexA].a;
    b2Vec2 cB = context.positions[t.indexB].c;
    float aB = context.positions[t.indexB].a;
    b2Vec2 vA = context.velocities[t.indexA].v;
    float wA = context.velocities[t.indexA].w;
    b2Vec2 vB = context.velocities[t.indexB].v;
    float wB = context.velocities[t.indexB].w;
    float mA = t.invMassA, mB = t.invMassB, iA = t.invInertiaA, iB = t.invInertiaB;

    b2Rotation qA = b2Rotation::FromAngle(aA);
    b2Vec2 rA = Rotate(qA, m_LocalAnchorA - t.localCenterA);
    b2Vec2 rB = LeverArm(aB, m_LocalAnchorB, t.localCenterB);
    b2Vec2 d = cB + rB - cA - rA;

    m_Ay = Rotate(qA, m_LocalYAxisA);
    m_SAy = Cross(d + rA, m_Ay);
    m_SBy = Cross(rB, m_Ay);
    m_Mass = mA + mB + iA * m_SAy * m_SAy + iB * m_SBy * m_SBy;
    if (m_Mass > 0.0f)
        m_Mass = 1.0f / m_Mass;

    m_SpringMass = 0.0f;
    m_Bias = 0.0f;
    m_Gamma = 0.0f;
    if (m_FrequencyHz > 0.0f)
    {
        m_Ax = Rotate(qA, m_LocalXAxisA);
        m_SAx = Cross(d + rA, m_Ax);
        m_SBx = Cross(rB, m_Ax);
        float invMass = mA + mB + iA * m_SAx * m_SAx + iB * m_SBx * m_SBx;
        if (invMass > 0.0f)
        {
            m_SpringMass = 1.0f / invMass;
            b2SoftRow soft = SoftenRow(m_SpringMass, Dot(d, m_Ax), m_FrequencyHz, m_DampingRatio,
                context.step.stepTime, b2GammaRule::kInvertWhenPositive);
            m_Gamma = soft.gamma;
            m_Bias = soft.bias;
            m_SpringMass = invMass + m_Gamma;
            if (m_SpringMass > 0.0f)
                m_SpringMass = 1.0f / m_SpringMass;
        }
    }
    else
    {
        m_SpringImpulse = 0.0f;
    }

    if (m_EnableMotor)
    {
        m_MotorMass = iA + iB;
        if (m_MotorMass > 0.0f)
            m_MotorMass = 1.0f / m_MotorMass;
    }
    else
    {
        m_MotorMass = 0.0f;
        m_MotorImpulse = 0.0f;
    }

    // Without spring or motor nothing carries over: the axis freeze starts each step from zero.
    if (context.step.useWarmStart && (m_FrequencyHz > 0.0f || m_EnableMotor))
    {
        m_Impulse *= context.step.stepRatio;
        m_SpringImpulse *= context.step.stepRatio;
        m_MotorImpulse *= context.step.stepRatio;
        b2Vec2 p = m_Impulse * m_Ay + m_SpringImpulse * m_Ax;
        float lA = m_Impulse * m_SAy + m_SpringImpulse * m_SAx + m_MotorImpulse;
        float lB = m_Impulse * m_SBy + m_SpringImpulse * m_SBx + m_MotorImpulse;
        vA -= mA * p;
        wA -= iA * lA;
        vB += mB * p;
        wB += iB * lB;
    }
    else
    {
        m_Impulse = 0.0f;
        m_SpringImpulse = 0.0f;
        m_MotorImpulse = 0.0f;
    }
    context.velocities[t.indexA] = {vA, wA};
    context.velocities[t.indexB] = {vB, wB};
}

void b2WheelJoint::SolveVelocity(const b2SolverContext& context)
{
    const b2JointBodyTerms& t = m_Terms;
    b2Vec2 vA = context.velocities[t.indexA].v;
    float wA = context.velocities[t.indexA].w;
    b2Vec2 vB = context.velocities[t.indexB].v;
    float wB = context.velocities[t.indexB].w;
    float mA = t.invMassA, mB = t.invMassB, iA = t.invInertiaA, iB = t.invInertiaB;

    if (m_FrequencyHz > 0.0f)
    {
        float cdot = Dot(m_Ax, vB - vA) + m_SBx * wB - m_SAx * wA;
        float impulse = -m_SpringMass * (cdot + m_Bias + m_Gamma * m_SpringImpulse);
        m_SpringImpulse += impulse;
        b2Vec2 p = impulse * m_Ax;
        vA -= mA * p;
        wA -= iA * (impulse * m_SAx);
        vB += mB * p;
        wB += iB * (impulse * m_SBx);
    }

    if (m_EnableMotor)
        SolveClampedAngularRow(t, m_MotorMass, wB - wA - m_MotorSpeed, context.step.stepTime * m_MaxMotorTorque,
            &m_MotorImpulse, &wA, &wB);

    float cdot = Dot(m_Ay, vB - vA) + m_SBy * wB - m_SAy * wA;
    float impulse = -m_Mass * cdot;
    m_Impulse += impulse;
    b2Vec2 p = impulse * m_Ay;
    vA -= mA * p;
    wA -= iA * (impulse * m_SAy);
    vB += mB * p;
    wB += iB * (impulse * m_SBy);

    context.velocities[t.indexA] = {vA, wA};
    context.velocities[t.indexB] = {vB, wB};
}

bool b2WheelJoint::SolvePosition(const b2SolverContext& context)
{
    const b2JointBodyTerms& t = m_Terms;
    b2Vec2 cA = context.positions[t.indexA].c;
    float aA = context.positions[t.indexA].a;
    b2Vec2 cB = context.positions[t.indexB].c;
    float aB = context.positions[t.indexB].a;
    float mA = t.invMassA, mB = t.invMassB, iA = t.invInertiaA, iB = t.invInertiaB;

    b2Rotation qA = b2Rotation::FromAngle(aA);
    b2Vec2 rA = Rotate(qA, m_LocalAnchorA - t.localCenterA);
    b2Vec2 rB = LeverArm(aB, m_LocalAnchorB, t.localCenterB);
    b2Vec2 d = cB + rB - cA - rA;
    b2Vec2 ay = Rotate(qA, m_LocalYAxisA);
    float sAy = Cross(d + rA, ay);
    float sBy = Cross(rB, ay);
    float error = Dot(d, ay);

    // The effective mass keeps the lever terms of the step's start; the impulse turns the bodies
    // about the fresh ones.
    float k = mA + mB + iA * m_SAy * m_SAy + iB * m_SBy * m_SBy;
    float impulse = k != 0.0f ? -error / k : 0.0f;
    b2Vec2 p = impulse * ay;
    cA -= mA * p;
    aA -= iA * (impulse * sAy);
    cB += mB * p;
    aB += iB * (impulse * sBy);

    context.positions[t.indexA] = {cA, aA};
    context.positions[t.indexB] = {cB, aB};
    return std::fabs(error) <= kJointLinearTolerance;
}
} // namespace solver2d
