/*
 * Lets body B slide along an axis fixed in body A while holding the sideways offset and the
 * relative angle, with an optional motor and translation limits along the axis.
 * PrepareVelocitySolve measures the pose, picks the limit state and applies the warm start;
 * SolveVelocity reuses those stored terms on each call. SolvePosition measures the moving pose
 * afresh and corrects centres and angles directly. In m_Impulse, x is the sideways row, y the
 * angular row and z the limit row; the motor keeps its own sum.
 */
#include "Runtime/2D/Solver/Joints/PrismaticJoint.h"

#include "Runtime/2D/Solver/Common/SolverSettings.h"

namespace solver2d
{
namespace
{
// The axis rows' lever terms of one pose.
struct PrismaticGeometry
{
    // d runs from A's anchor to B's anchor; axis and perp are the joint's local axes turned with
    // A.
    b2Vec2 rA, rB, d, axis, perp;
    // Lever terms of the axis (a1, a2) and of perp (s1, s2) for A and B. A's arm reaches from its
    // centre to B's anchor, which is why d is added to rA.
    float a1, a2, s1, s2;
};

PrismaticGeometry MeasurePrismatic(const b2PrismaticJoint& joint, const b2Vec2& cA, float aA, const b2Vec2& cB,
    float aB)
{
    const b2JointBodyTerms& t = joint.m_Terms;
    PrismaticGeometry g;
    b2Rotation qA = b2Rotation::FromAngle(aA);
    g.rA = Rotate(qA, joint.m_LocalAnchorA - t.localCenterA);
    g.rB = LeverArm(aB, joint.m_LocalAnchorB, t.localCenterB);
    g.d = cB - cA + g.rB - g.rA;
    g.axis = Rotate(qA, joint.m_LocalXAxisA);
    g.a1 = Cross(g.d + g.rA, g.axis);
    g.a2 = Cross(g.rB, g.axis);
    g.perp = Rotate(qA, joint.m_LocalYAxisA);
    g.s1 = Cross(g.d + g.rA, g.perp);
    g.s2 = Cross(g.rB, g.perp);
    return g;
}

// Effective mass matrix of the three rows in the order sideways, angular, axial, matching
// m_Impulse. It is symmetric, so k12, k13 and k23 each appear twice.
b2Matrix33 PrismaticMatrix(const b2JointBodyTerms& t, float s1, float s2, float a1, float a2)
{
    float mA = t.invMassA, mB = t.invMassB, iA = t.invInertiaA, iB = t.invInertiaB;
    float k11 = mA + mB + iA * s1 * s1 + iB * s2 * s2;
    float k12 = iA * s1 + iB * s2;
    float k13 = iA * s1 * a1 + iB * s2 * a2;
    float k22 = iA + iB;
    // Bodies without rotational inertia would leave K singular; the angular row then holds nothing.
    if (k22 == 0.0f)
        k22 = 1.0f;
    float k23 = iA * a1 + iB * a2;
    float k33 = mA + mB + iA * a1 * a1 + iB * a2 * a2;
    return {{k11, k12, k13}, {k12, k22, k23}, {k13, k23, k33}};
}
} // namespace

b2PrismaticJoint::b2PrismaticJoint(const b2PrismaticJointDef* def)
    : b2AnchoredJoint(def, def->localAnchorA, def->localAnchorB),
      m_LocalXAxisA(def->localAxisA), m_ReferenceAngle(def->referenceAngle),
      m_LowerTranslation(def->lowerTranslation), m_UpperTranslation(def->upperTranslation),
      m_MaxMotorForce(def->maxMotorForce), m_MotorSpeed(def->motorSpeed), m_EnableLimit(def->enableLimit),
      m_EnableMotor(def->enableMotor)
{
    // Must come before the perpendicular is built, so that both have unit length and the dot
    // products with them read as distances. The second axis is a quarter turn on: (1, 0) gives (0,
    // 1).
    m_LocalXAxisA.Normalize();
    m_LocalYAxisA = {-m_LocalXAxisA.y, m_LocalXAxisA.x};
}

b2Vec2 b2PrismaticJoint::GetReactionForce(float inverseStepTime) const
{
    // The directions are those of the last PrepareVelocitySolve, not of the bodies' present pose.
    // Motor and limit both push along the axis, so their impulses add up.
    b2Vec2 force = m_Impulse.x * m_Perp + (m_MotorImpulse + m_Impulse.z) * m_Axis;
    return inverseStepTime * force;
}

float b2PrismaticJoint::GetReactionTorque(float inverseStepTime) const
{
    return inverseStepTime * m_Impulse.y;
}

float b2PrismaticJoint::GetJointTranslation() const
{
    return AxisJointTranslation(m_BodyA, m_BodyB, m_LocalAnchorA, m_LocalAnchorB, m_LocalXAxisA);
}

float b2PrismaticJoint::GetJointSpeed() const
{
    return AxisJointSpeed(m_BodyA, m_BodyB, m_LocalAnchorA, m_LocalAnchorB, m_LocalXAxisA);
}

void b2PrismaticJoint::SetEnableLimit(bool enable)
{
    if (enable == m_EnableLimit)
        return;
    WakeBodies();
    m_EnableLimit = enable;
    // An impulse built up under the old setting must not be warm started under the new one.
    m_Impulse.z = 0.0f;
}

void b2PrismaticJoint::SetLimits(float lower, float upper)
{
    if (lower == m_LowerTranslation && upper == m_UpperTranslation)
        return;
    WakeBodies();
    m_LowerTranslation = lower;
    // UpdateLimitState keeps the impulse while the state stays the same, so without this a push
    // against the old limit would carry over to the moved one.
    m_Impulse.z = 0.0f;
    m_UpperTranslation = upper;
}

void b2PrismaticJoint::SetEnableMotor(bool enable)
{
    // Unlike the limit setters, the motor setters wake the bodies even when the value is
    // unchanged. The motor's impulse is dropped in the next prepare, not here.
    WakeBodies();
    m_EnableMotor = enable;
}

void b2PrismaticJoint::SetMotorSpeed(float speed)
{
    WakeBodies();
    m_MotorSpeed = speed;
}

void b2PrismaticJoint::SetMaxMotorForce(float force)
{
    WakeBodies();
    m_MaxMotorForce = force;
}

void b2PrismaticJoint::PrepareVelocitySolve(const b2SolverContext& context)
{
    m_Terms.Read(m_BodyA, m_BodyB);
    const b2JointBodyTerms& t = m_Terms;
    const b2SolverPosition& pA = context.positions[t.indexA];
    const b2SolverPosition& pB = context.positions[t.indexB];
    b2Vec2 vA = context.velocities[t.indexA].v;
    float wA = context.velocities[t.indexA].w;
    b2Vec2 vB = context.velocities[t.indexB].v;
    float wB = context.velocities[t.indexB].w;
    float mA = t.invMassA, mB = t.invMassB, iA = t.invInertiaA, iB = t.invInertiaB;

    PrismaticGeometry g = MeasurePrismatic(*this, pA.c, pA.a, pB.c, pB.a);
    m_Axis = g.axis;
    m_A1 = g.a1;
    m_A2 = g.a2;
    // Inverse effective mass along the axis. If it is zero it stays zero, and the motor then
    // yields no impulse.
    m_MotorMass = mA + mB + iA * m_A1 * m_A1 + iB * m_A2 * m_A2;
    if (m_MotorMass > 0.0f)
        m_MotorMass = 1.0f / m_MotorMass;
    m_Perp = g.perp;
    m_S1 = g.s1;
    m_S2 = g.s2;
    // Built once per step and shared by the SolveVelocity calls that follow.
    m_K = PrismaticMatrix(t, m_S1, m_S2, m_A1, m_A2);

    if (m_EnableLimit)
    {
        // The state chosen here holds for the whole velocity solve, even if the impulses would
        // carry the bodies off the limit.
        m_LimitState = UpdateLimitState(m_LimitState, Dot(m_Axis, g.d), m_LowerTranslation, m_UpperTranslation,
            kEqualLimitsWidth, &m_Impulse.z);
    }
    else
    {
        m_LimitState = kLimitInactive;
        m_Impulse.z = 0.0f;
    }

    // Cleared before the warm start, so a motor switched off does not push once more.
    if (!m_EnableMotor)
        m_MotorImpulse = 0.0f;

    if (context.step.useWarmStart)
    {
        // Rescales the sums for a changed step length, since the same force over a different time
        // gives a different impulse.
        m_Impulse *= context.step.stepRatio;
        m_MotorImpulse *= context.step.stepRatio;
        float axial = m_MotorImpulse + m_Impulse.z;
        b2Vec2 p = m_Impulse.x * m_Perp + axial * m_Axis;
        float lA = m_Impulse.x * m_S1 + m_Impulse.y + axial * m_A1;
        float lB = m_Impulse.x * m_S2 + m_Impulse.y + axial * m_A2;
        vA -= mA * p;
        wA -= iA * lA;
        vB += mB * p;
        wB += iB * lB;
    }
    else
    {
        m_Impulse = {0.0f, 0.0f, 0.0f};
        m_MotorImpulse = 0.0f;
    }
    context.velocities[t.indexA] = {vA, wA};
    context.velocities[t.indexB] = {vB, wB};
}

void b2PrismaticJoint::SolveVelocity(const b2SolverContext& context)
{
    const b2JointBodyTerms& t = m_Terms;
    b2Vec2 vA = context.velocities[t.indexA].v;
    float wA = context.velocities[t.indexA].w;
    b2Vec2 vB = context.velocities[t.indexB].v;
    float wB = context.velocities[t.indexB].w;
    float mA = t.invMassA, mB = t.invMassB, iA = t.invInertiaA, iB = t.invInertiaB;

    // With equal limits the translation is fixed, so the motor has nothing to drive. It runs
    // before the constraint rows so that they have the last word in each call.
    if (m_EnableMotor && m_LimitState != kLimitEqual)
    {
        float cdot = Dot(m_Axis, vB - vA) + m_A2 * wB - m_A1 * wA;
        float impulse = m_MotorMass * (m_MotorSpeed - cdot);
        float oldImpulse = m_MotorImpulse;
        float maxImpulse = context.step.stepTime * m_MaxMotorForce;
        // The sum is clamped, not the increment: with a cap of 5 and a sum of 4, an impulse of 3
        // is cut to 1.
        m_MotorImpulse = Clamp(m_MotorImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_MotorImpulse - oldImpulse;
        b2Vec2 p = impulse * m_Axis;
        vA -= mA * p;
        wA -= iA * (impulse * m_A1);
        vB += mB * p;
        wB += iB * (impulse * m_A2);
    }

    // Sideways speed and relative spin, both to be brought to zero; the lever terms account for
    // perp turning with A.
    b2Vec2 cdot1 = {Dot(m_Perp, vB - vA) + m_S2 * wB - m_S1 * wA, wB - wA};
    b2Vec2 p;
    float lA, lB;
    if (m_EnableLimit && m_LimitState != kLimitInactive)
    {
        float cdot2 = Dot(m_Axis, vB - vA) + m_A2 * wB - m_A1 * wA;
        b2Vec3 f1 = m_Impulse;
        m_Impulse += m_K.Solve33({-cdot1.x, -cdot1.y, -cdot2});
        // A lower limit may only push B forwards and an upper one only backwards; equal limits may
        // do both. At the lower limit, a sum of 2 solved to -1 is held at 0, a change of -2
        // instead of -3.
        if (m_LimitState == kLimitAtLower)
            m_Impulse.z = std::fmax(m_Impulse.z, 0.0f);
        else if (m_LimitState == kLimitAtUpper)
            m_Impulse.z = std::fmin(m_Impulse.z, 0.0f);

        // With the limit impulse clamped, the point rows are solved again for what it left over.
        b2Vec2 b = -cdot1 - (m_Impulse.z - f1.z) * b2Vec2{m_K.col3.x, m_K.col3.y};
        // The 2x2 solve yields increments, so the old sums are added back to get totals.
        b2Vec2 f2r = m_K.Solve22(b) + b2Vec2{f1.x, f1.y};
        m_Impulse.x = f2r.x;
        m_Impulse.y = f2r.y;
        b2Vec3 df = m_Impulse - f1;
        p = df.x * m_Perp + df.z * m_Axis;
        lA = df.x * m_S1 + df.y + df.z * m_A1;
        lB = df.x * m_S2 + df.y + df.z * m_A2;
    }
    else
    {
        // Away from the limits the axial row is left out, so sliding stays free.
        b2Vec2 df = m_K.Solve22(-cdot1);
        m_Impulse.x += df.x;
        m_Impulse.y += df.y;
        p = df.x * m_Perp;
        lA = df.x * m_S1 + df.y;
        lB = df.x * m_S2 + df.y;
    }
    vA -= mA * p;
    wA -= iA * lA;
    vB += mB * p;
    wB += iB * lB;

    context.velocities[t.indexA] = {vA, wA};
    context.velocities[t.indexB] = {vB, wB};
}

bool b2PrismaticJoint::SolvePosition(const b2SolverContext& context)
{
    const b2JointBodyTerms& t = m_Terms;
    b2Vec2 cA = context.positions[t.indexA].c;
    float aA = context.positions[t.indexA].a;
    b2Vec2 cB = context.positions[t.indexB].c;
    float aB = context.positions[t.indexB].a;
    float mA = t.invMassA, mB = t.invMassB, iA = t.invInertiaA, iB = t.invInertiaB;

    // Measured anew because earlier corrections have moved the bodies since the prepare.
    PrismaticGeometry g = MeasurePrismatic(*this, cA, aA, cB, aB);
    b2Vec2 c1 = {Dot(g.perp, g.d), aB - aA - m_ReferenceAngle};
    float linearError = std::fabs(c1.x);
    float angularError = std::fabs(c1.y);

    // The position solve tests the translation itself rather than the step's limit state.
    bool active = false;
    float c2 = 0.0f;
    if (m_EnableLimit)
    {
        // Caps the limit correction of one call, so a deep overshoot is worked off over several.
        float maxCorrection = gSolverSettings.maxLinearCorrection;
        float translation = Dot(g.axis, g.d);
        if (std::fabs(m_UpperTranslation - m_LowerTranslation) < kEqualLimitsWidth)
        {
            c2 = Clamp(translation, -maxCorrection, maxCorrection);
            linearError = std::fmax(linearError, std::fabs(translation));
            active = true;
        }
        else if (translation <= m_LowerTranslation)
        {
            // Aims one tolerance short of the limit so that contact with it persists: with lower 0
            // and translation -0.05, c2 is -0.045 if the cap allows, while the reported error is
            // the full 0.05.
            c2 = Clamp(translation - m_LowerTranslation + kJointLinearTolerance, -maxCorrection, 0.0f);
            linearError = std::fmax(linearError, m_LowerTranslation - translation);
            active = true;
        }
        else if (translation >= m_UpperTranslation)
        {
            // With upper 2 and translation 2.003 the overshoot is inside the tolerance, so c2
            // clamps to 0 and nothing is pulled back.
            c2 = Clamp(translation - m_UpperTranslation - kJointLinearTolerance, 0.0f, maxCorrection);
            linearError = std::fmax(linearError, translation - m_UpperTranslation);
            active = true;
        }
    }

    b2Vec3 impulse;
    if (active)
    {
        b2Matrix33 k = PrismaticMatrix(t, g.s1, g.s2, g.a1, g.a2);
        impulse = k.Solve33({-c1.x, -c1.y, -c2});
    }
    else
    {
        float k11 = mA + mB + iA * g.s1 * g.s1 + iB * g.s2 * g.s2;
        float k12 = iA * g.s1 + iB * g.s2;
        float k22 = iA + iB;
        // Without inertia k12 is zero too, so a 1 here keeps the 2x2 matrix solvable.
        if (k22 == 0.0f)
            k22 = 1.0f;
        b2Matrix22 k = {{k11, k12}, {k12, k22}};
        b2Vec2 impulse1 = Solve(k, -c1);
        impulse = {impulse1.x, impulse1.y, 0.0f};
    }

    // These impulses shift the pose only; they are not added to m_Impulse and do not show in the
    // reaction force.
    b2Vec2 p = impulse.x * g.perp + impulse.z * g.axis;
    float lA = impulse.x * g.s1 + impulse.y + impulse.z * g.a1;
    float lB = impulse.x * g.s2 + impulse.y + impulse.z * g.a2;
    cA -= mA * p;
    aA -= iA * lA;
    cB += mB * p;
    aB += iB * lB;

    context.positions[t.indexA] = {cA, aA};
    context.positions[t.indexB] = {cB, aB};
    // Judges the errors found on entry, so a call that has just removed a large error still
    // returns false.
    return linearError <= kJointLinearTolerance && angularError <= kJointAngularTolerance;
}
} // namespace solver2d
