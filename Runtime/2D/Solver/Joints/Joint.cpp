/*
 * Creates and destroys joints of the supported kinds in pool blocks, and holds the arithmetic that
 * joint classes share. Creation and destruction both take the block size from ClassSize, so a
 * block goes back with the size it was taken with. The row helpers follow the solver's order: body
 * terms are read, masses and warm start are prepared, then accumulated impulses are clamped pass
 * by pass. They apply impulses negatively to body A and positively to body B.
 */
#include "Runtime/2D/Solver/Joints/Joint.h"

#include <cmath>
#include <limits>
#include <new>

#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Joints/DistanceJoint.h"
#include "Runtime/2D/Solver/Joints/FrictionJoint.h"
#include "Runtime/2D/Solver/Joints/MotorJoint.h"
#include "Runtime/2D/Solver/Joints/MouseJoint.h"
#include "Runtime/2D/Solver/Joints/PrismaticJoint.h"
#include "Runtime/2D/Solver/Joints/RevoluteJoint.h"
#include "Runtime/2D/Solver/Joints/RopeJoint.h"
#include "Runtime/2D/Solver/Joints/WeldJoint.h"
#include "Runtime/2D/Solver/Joints/WheelJoint.h"

namespace solver2d
{
namespace
{
// The cast is unchecked, so def->type must truly name the definition struct that was passed in.
template <typename JointClass, typename DefClass>
b2Joint* ConstructJoint(void* block, const b2JointDefBase* def)
{
    return new (block) JointClass(static_cast<const DefClass*>(def));
}
} // namespace

// A new kind needs a case here as well as in CreateFromDef. With a case only there, the pool would
// be asked for 0 bytes.
int32_t b2Joint::ClassSize(int32_t kind)
{
    switch (kind)
    {
    case kJointRevolute:
        return static_cast<int32_t>(sizeof(b2RevoluteJoint));
    case kJointPrismatic:
        return static_cast<int32_t>(sizeof(b2PrismaticJoint));
    case kJointDistance:
        return static_cast<int32_t>(sizeof(b2DistanceJoint));
    case kJointMouse:
        return static_cast<int32_t>(sizeof(b2MouseJoint));
    case kJointWheel:
        return static_cast<int32_t>(sizeof(b2WheelJoint));
    case kJointWeld:
        return static_cast<int32_t>(sizeof(b2WeldJoint));
    case kJointFriction:
        return static_cast<int32_t>(sizeof(b2FrictionJoint));
    case kJointRope:
        return static_cast<int32_t>(sizeof(b2RopeJoint));
    case kJointMotor:
        return static_cast<int32_t>(sizeof(b2MotorJoint));
    default:
        return 0;
    }
}

// Answers null for a missing definition or body, an unknown kind or a failed allocation.
b2Joint* b2Joint::CreateFromDef(const b2JointDefBase* def, SmallBlockPool* pool)
{
    if (def == nullptr || def->bodyA == nullptr || def->bodyB == nullptr)
        return nullptr;
    // The switch only chooses the constructor. Allocation waits until the kind is known to be
    // valid.
    b2Joint* (*construct)(void*, const b2JointDefBase*) = nullptr;
    switch (def->type)
    {
    case kJointRevolute:
        construct = ConstructJoint<b2RevoluteJoint, b2RevoluteJointDef>;
        break;
    case kJointPrismatic:
        construct = ConstructJoint<b2PrismaticJoint, b2PrismaticJointDef>;
        break;
    case kJointDistance:
        construct = ConstructJoint<b2DistanceJoint, b2DistanceJointDef>;
        break;
    case kJointMouse:
        construct = ConstructJoint<b2MouseJoint, b2MouseJointDef>;
        break;
    case kJointWheel:
        construct = ConstructJoint<b2WheelJoint, b2WheelJointDef>;
        break;
    case kJointWeld:
        construct = ConstructJoint<b2WeldJoint, b2WeldJointDef>;
        break;
    case kJointFriction:
        construct = ConstructJoint<b2FrictionJoint, b2FrictionJointDef>;
        break;
    case kJointRope:
        construct = ConstructJoint<b2RopeJoint, b2RopeJointDef>;
        break;
    case kJointMotor:
        construct = ConstructJoint<b2MotorJoint, b2MotorJointDef>;
        break;
    default:
        // 0, the unused 4 and 6, and anything past 11 have no class: refused before any block is
        // taken.
        return nullptr;
    }
    void* block = pool->Allocate(ClassSize(def->type));
    return block != nullptr ? construct(block, def) : nullptr;
}

void b2Joint::DestroyWithPool(b2Joint* joint, SmallBlockPool* pool)
{
    if (joint == nullptr)
        return;
    // The size is read first because m_Kind may not be read once the destructor has run.
    int32_t size = ClassSize(joint->m_Kind);
    joint->~b2Joint();
    pool->Free(joint, size);
}

// Copies what the passes need, so they do not go back to the bodies. Island indices change from
// island to island, so this has to run again in each preparation.
void b2JointBodyTerms::Read(const b2Body* bodyA, const b2Body* bodyB)
{
    indexA = bodyA->m_IslandIndex;
    indexB = bodyB->m_IslandIndex;
    localCenterA = bodyA->m_Sweep.centerInBody;
    localCenterB = bodyB->m_Sweep.centerInBody;
    invMassA = bodyA->m_InvMass;
    invMassB = bodyB->m_InvMass;
    invInertiaA = bodyA->m_InvInertia;
    invInertiaB = bodyB->m_InvInertia;
}

// Turns a frequency and damping ratio into the softness and bias of a velocity row. The caller
// adds gamma to the row's inverse mass. With mass 1, 1 Hz, ratio 0.5 and a step of 0.02, d is
// about 6.28 and k about 39.5, so gamma is about 7.07. A position error of 0.1 then gives a bias
// of about 0.56.
b2SoftRow SoftenRow(float mass, float positionError, float frequencyHz, float dampingRatio, float stepTime,
    b2GammaRule rule)
{
    float omega = kTwoPi * frequencyHz;
    float d = 2.0f * mass * dampingRatio * omega;
    float k = mass * omega * omega;
    float gamma = stepTime * (d + stepTime * k);
    // The rules differ only for a negative value: one turns it into 0, the other inverts it and
    // keeps the sign. Zero gives 0 under both, which avoids the division.
    bool invert = rule == b2GammaRule::kInvertWhenPositive ? gamma > 0.0f : gamma != 0.0f;
    gamma = invert ? 1.0f / gamma : 0.0f;
    // A spring so weak that its softness overflows (a frequency of 1e-22 Hz, read from a file) acts
    // as no spring: the largest softness keeps the row's mass, bias and impulses finite, where an
    // infinite one turned them into NaN.
    if (std::fabs(gamma) > std::numeric_limits<float>::max())
        gamma = std::copysign(std::numeric_limits<float>::max(), gamma);
    return {gamma, positionError * stepTime * k * gamma};
}

// Inverse mass matrix of two point rows and one angular row. It is symmetric, so the entries below
// the diagonal are copied from those above.
b2Matrix33 PointMatrix33(const b2JointBodyTerms& t, const b2Vec2& rA, const b2Vec2& rB)
{
    float mA = t.invMassA, mB = t.invMassB, iA = t.invInertiaA, iB = t.invInertiaB;
    b2Matrix33 k;
    k.col1.x = mA + mB + rA.y * rA.y * iA + rB.y * rB.y * iB;
    k.col2.x = -rA.y * rA.x * iA - rB.y * rB.x * iB;
    k.col3.x = -rA.y * iA - rB.y * iB;
    k.col1.y = k.col2.x;
    k.col2.y = mA + mB + rA.x * rA.x * iA + rB.x * rB.x * iB;
    k.col3.y = rA.x * iA + rB.x * iB;
    k.col1.z = k.col3.x;
    k.col2.z = k.col3.y;
    k.col3.z = iA + iB;
    return k;
}

// The point part alone, equal to the upper left block of PointMatrix33. With both inverse masses
// 0.5, rA = (1, 0), iA = 1 and iB = 0, the diagonal is 1 and 2: an arm along x lets the anchor
// give way more easily in y.
b2Matrix22 PointMatrix22(const b2JointBodyTerms& t, const b2Vec2& rA, const b2Vec2& rB)
{
    float mA = t.invMassA, mB = t.invMassB, iA = t.invInertiaA, iB = t.invInertiaB;
    b2Matrix22 k;
    k.col1.x = mA + mB + iA * rA.y * rA.y + iB * rB.y * rB.y;
    k.col1.y = -iA * rA.x * rA.y - iB * rB.x * rB.y;
    k.col2.x = k.col1.y;
    k.col2.y = mA + mB + iA * rA.x * rA.x + iB * rB.x * rB.x;
    return k;
}

// Clamps the running total rather than the single impulse, so a later pass can take back what an
// earlier one gave too much. With a limit of 0.2, a total of 0.15 and a wanted 0.1, the total
// becomes 0.2 and only 0.05 is applied.
void SolveClampedAngularRow(const b2JointBodyTerms& terms, float mass, float cdot, float maxImpulse,
    float* accumulated, float* wA, float* wB)
{
    float impulse = -mass * cdot;
    float oldImpulse = *accumulated;
    *accumulated = Clamp(oldImpulse + impulse, -maxImpulse, maxImpulse);
    impulse = *accumulated - oldImpulse;
    *wA -= terms.invInertiaA * impulse;
    *wB += terms.invInertiaB * impulse;
}

// The two-dimensional counterpart of the clamped angular row; mass is the already inverted point
// matrix.
void SolveLimitedPointRows(const b2JointBodyTerms& terms, const b2Matrix22& mass, const b2Vec2& cdot,
    float maxImpulse, const b2Vec2& rA, const b2Vec2& rB, b2Vec2* accumulated, b2Vec2* vA, float* wA, b2Vec2* vB,
    float* wB)
{
    b2Vec2 impulse = -Mul(mass, cdot);
    b2Vec2 oldImpulse = *accumulated;
    *accumulated += impulse;
    // Limits the length of the total instead of its components, so its direction is kept: (3, 4)
    // with a limit of 2.5 becomes (1.5, 2).
    LimitLength(accumulated, maxImpulse);
    impulse = *accumulated - oldImpulse;
    ApplyPointImpulse(terms, impulse, rA, rB, vA, wA, vB, wB);
}

// Prepares a point row and an angular row, then warm starts them. The warm start goes straight
// into the context's velocities, so a caller must not write back copies it took before this call.
void PrepareRelativeRows(const b2JointBodyTerms& terms, const b2SolverContext& context, const b2Vec2& rA,
    const b2Vec2& rB, b2Matrix22* linearMass, float* angularMass, b2Vec2* linearImpulse, float* angularImpulse)
{
    *linearMass = Invert(PointMatrix22(terms, rA, rB));
    *angularMass = terms.invInertiaA + terms.invInertiaB;
    // When neither body can turn, the mass stays 0 and the angular row does nothing.
    if (*angularMass > 0.0f)
        *angularMass = 1.0f / *angularMass;

    // Without warm starting the totals must be cleared, or the clamps of this step would count
    // impulses that were never applied.
    if (!context.step.useWarmStart)
    {
        *linearImpulse = kVec2Zero;
        *angularImpulse = 0.0f;
        return;
    }
    *linearImpulse *= context.step.stepRatio;
    *angularImpulse *= context.step.stepRatio;
    b2SolverVelocity& a = context.velocities[terms.indexA];
    b2SolverVelocity& b = context.velocities[terms.indexB];
    ApplyPointAndAngularImpulse(terms, *linearImpulse, *angularImpulse, rA, rB, &a.v, &a.w, &b.v, &b.w);
}

// Classifies the value against its limits and decides whether the old limit impulse may serve as a
// warm start. It is kept while the same limit stays active and cleared when another is reached,
// since it would push the wrong way.
b2JointLimitState UpdateLimitState(b2JointLimitState previous, float value, float lower, float upper,
    float equalWidth, float* limitImpulse)
{
    // Limits this close together act as a fixed position. The stored impulse is left as it is,
    // whatever the previous state was.
    if (std::fabs(upper - lower) < equalWidth)
        return kLimitEqual;
    if (value <= lower)
    {
        if (previous != kLimitAtLower)
            *limitImpulse = 0.0f;
        return kLimitAtLower;
    }
    if (value >= upper)
    {
        if (previous != kLimitAtUpper)
            *limitImpulse = 0.0f;
        return kLimitAtUpper;
    }
    *limitImpulse = 0.0f;
    return kLimitInactive;
}

// The signed distance from A's anchor to B's along the axis, which turns with body A. An offset of
// (3, 4) on the axis (1, 0) gives 3.
float AxisJointTranslation(const b2Body* bodyA, const b2Body* bodyB, const b2Vec2& localAnchorA,
    const b2Vec2& localAnchorB, const b2Vec2& localAxisA)
{
    b2Vec2 d = Apply(bodyB->m_Pose, localAnchorB) - Apply(bodyA->m_Pose, localAnchorA);
    return Dot(d, Rotate(bodyA->m_Pose.rotation, localAxisA));
}

// The rate of change of that translation. Arms are measured from the centres of mass, because the
// linear velocities belong to those points.
float AxisJointSpeed(const b2Body* bodyA, const b2Body* bodyB, const b2Vec2& localAnchorA,
    const b2Vec2& localAnchorB, const b2Vec2& localAxisA)
{
    b2Vec2 rA = Rotate(bodyA->m_Pose.rotation, localAnchorA - bodyA->m_Sweep.centerInBody);
    b2Vec2 rB = Rotate(bodyB->m_Pose.rotation, localAnchorB - bodyB->m_Sweep.centerInBody);
    b2Vec2 d = (bodyB->m_Sweep.endCenter + rB) - (bodyA->m_Sweep.endCenter + rA);
    b2Vec2 axis = Rotate(bodyA->m_Pose.rotation, localAxisA);
    b2Vec2 vA = bodyA->m_LinearVelocity, vB = bodyB->m_LinearVelocity;
    float wA = bodyA->m_AngularVelocity, wB = bodyB->m_AngularVelocity;
    // The first term is the turning of the axis itself, the second the relative velocity of the
    // anchors along it. If only A spins, at 2 about its own anchor, with axis (1, 0) and d = (0,
    // 3), the axis changes by (0, 2) and the speed is 6.
    return Dot(d, Cross(wA, axis)) + Dot(axis, vB + Cross(wB, rB) - vA - Cross(wA, rA));
}

void LimitLength(b2Vec2* v, float maxLength)
{
    // Comparing squares spares the square root for vectors within the limit. A zero vector never
    // passes this test, so it is not normalized.
    if (v->LengthSquared() > maxLength * maxLength)
    {
        v->Normalize();
        *v *= maxLength;
    }
}
} // namespace solver2d
