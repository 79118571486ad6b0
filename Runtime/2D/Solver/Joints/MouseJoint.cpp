/*
 * Drags one point of body B to a world target by solving a two-row soft constraint on B's
 * velocity. PrepareVelocitySolve turns frequency and damping into the softness m_Gamma and the
 * bias m_C and applies the warm start; SolveVelocity then adds to m_Impulse under the force cap.
 * The position solve has nothing to do, as the spring's pull is already in the bias.
 */
#include "Runtime/2D/Solver/Joints/MouseJoint.h"

namespace solver2d
{
b2MouseJoint::b2MouseJoint(const b2MouseJointDef* def)
    : b2Joint(def), m_LocalAnchorB(def->localAnchorB), m_Target(def->target), m_FrequencyHz(def->frequencyHz),
      m_DampingRatio(def->dampingRatio), m_MaxForce(def->maxForce)
{
}

b2Vec2 b2MouseJoint::GetWorldAnchorA() const
{
    return m_Target;
}

b2Vec2 b2MouseJoint::GetWorldAnchorB() const
{
    return Apply(m_BodyB->m_Pose, m_LocalAnchorB);
}

b2Vec2 b2MouseJoint::GetReactionForce(float inverseStepTime) const
{
    return inverseStepTime * m_Impulse;
}

float b2MouseJoint::GetReactionTorque(float) const
{
    return 0.0f;
}

void b2MouseJoint::SetTarget(const b2Vec2& target)
{
    if (!m_BodyB->IsAwake())
        m_BodyB->Wake();
    m_Target = target;
}

void b2MouseJoint::PrepareVelocitySolve(const b2SolverContext& context)
{
    const b2Body* bodyB = m_BodyB;
    m_IndexB = bodyB->m_IslandIndex;
    m_LocalCenterB = bodyB->m_Sweep.centerInBody;
    m_InvMassB = bodyB->m_InvMass;
    m_InvInertiaB = bodyB->m_InvInertia;
    b2Vec2 cB = context.positions[m_IndexB].c;
    float aB = context.positions[m_IndexB].a;
    b2Vec2 vB = context.velocities[m_IndexB].v;
    float wB = context.velocities[m_IndexB].w;
    float dt = context.step.stepTime;

    float mass = bodyB->m_Mass;
    float frequency = m_FrequencyHz > kMinFrequencyHz ? m_FrequencyHz : kMinFrequencyHz;
    float omega = kTwoPi * frequency;
    float d = 2.0f * mass * m_DampingRatio * omega;
    float hk = dt * mass * (omega * omega);
    // A body without mass and damping would leave the spring without stiffness to invert.
    if (hk + d <= kSolverEpsilon)
        hk = kSolverEpsilon * dt;
    // For mass 1, 5 Hz, damping ratio 0.7 and a step of 1/60, d is about 43.98 and hk about 16.45,
    // so gamma becomes about 0.993 and beta about 16.3.
    m_Gamma = dt * (d + hk);
    // A step time of zero leaves gamma at 0 instead of dividing by it.
    if (m_Gamma != 0.0f)
        m_Gamma = 1.0f / m_Gamma;
    m_Beta = hk * m_Gamma;

    m_RB = LeverArm(aB, m_LocalAnchorB, m_LocalCenterB);
    b2Matrix22 k;
    // Gamma on the diagonal is what makes the rows yield; it also keeps k invertible when B has no
    // inverse mass.
    k.col1.x = m_InvMassB + m_InvInertiaB * m_RB.y * m_RB.y + m_Gamma;
    k.col1.y = -m_InvInertiaB * m_RB.x * m_RB.y;
    k.col2.x = k.col1.y;
    k.col2.y = m_InvMassB + m_InvInertiaB * m_RB.x * m_RB.x + m_Gamma;
    m_Mass = Invert(k);

    m_C = m_Beta * (cB + m_RB - m_Target);
    // Applied once per step whatever its length: 60 steps leave about 30 percent of the spin.
    wB *= kAngularDamping;

    if (context.step.useWarmStart)
    {
        m_Impulse *= context.step.stepRatio;
        vB += m_InvMassB * m_Impulse;
        wB += m_InvInertiaB * Cross(m_RB, m_Impulse);
    }
    else
    {
        // SolveVelocity adds to this value, so a cold start must clear the last step's sum.
        m_Impulse = kVec2Zero;
    }
    context.velocities[m_IndexB] = {vB, wB};
}

void b2MouseJoint::SolveVelocity(const b2SolverContext& context)
{
    b2Vec2 vB = context.velocities[m_IndexB].v;
    float wB = context.velocities[m_IndexB].w;

    b2Vec2 cdot = vB + Cross(wB, m_RB);
    // The softness acts on the whole accumulated impulse, not just on this call's change.
    b2Vec2 impulse = Mul(m_Mass, -(cdot + m_C + m_Gamma * m_Impulse));
    b2Vec2 oldImpulse = m_Impulse;
    m_Impulse += impulse;
    float maxImpulse = context.step.stepTime * m_MaxForce;
    // The cap holds for the sum, so a later call can take back an earlier push. Only a non-zero
    // impulse can pass the test, so the division is defined.
    if (m_Impulse.LengthSquared() > maxImpulse * maxImpulse)
        m_Impulse *= maxImpulse / m_Impulse.Length();
    // The old sum is already in the velocities; only the difference is applied.
    impulse = m_Impulse - oldImpulse;
    vB += m_InvMassB * impulse;
    wB += m_InvInertiaB * Cross(m_RB, impulse);

    context.velocities[m_IndexB] = {vB, wB};
}

bool b2MouseJoint::SolvePosition(const b2SolverContext&)
{
    return true;
}
} // namespace solver2d
