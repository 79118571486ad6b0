#pragma once
// What every joint shares: its kind, its place in the world's list and in its two bodies' joint
// lists, the island flag and the three solver operations the island drives. The factory knows the
// nine joint classes by kind and refuses every other kind before it takes a pool block. The
// conventions the joint classes share (the bodies' solver terms, the soft-row constants, the limit
// states and tolerances) live here too. Main thread only.
#include <cstdint>

#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/StepParams.h"

namespace solver2d
{
class SmallBlockPool;

enum b2JointKind : int32_t
{
    kJointNone = 0,
    kJointRevolute = 1,
    kJointPrismatic = 2,
    kJointDistance = 3,
    kJointMouse = 5,
    kJointWheel = 7,
    kJointWeld = 8,
    kJointFriction = 9,
    kJointRope = 10,
    kJointMotor = 11,
};

enum b2JointLimitState : int32_t
{
    kLimitInactive = 0,
    kLimitAtLower = 1,
    kLimitAtUpper = 2,
    kLimitEqual = 3,
};

/// The position error a joint's position solve accepts.
constexpr float kJointLinearTolerance = 0.005f;
/// The angular error a joint's position solve accepts: 2 degrees.
constexpr float kJointAngularTolerance = 0.0349065885f;
constexpr float kTwoPi = 6.2831855f;

/// The fields every joint definition begins with.
struct b2JointDefBase
{
    b2JointKind type = kJointNone;
    void* userData = nullptr;
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    /// When false, the fixtures of the two bodies do not collide while the joint exists.
    bool collideConnected = false;
};

/// What a joint copies from its two bodies at the start of each step.
struct b2JointBodyTerms
{
    int32_t indexA, indexB;
    b2Vec2 localCenterA, localCenterB;
    float invMassA, invMassB;
    float invInertiaA, invInertiaB;

    void Read(const b2Body* bodyA, const b2Body* bodyB);
};

/// The lever arm of a local anchor: the body's rotation applied to the anchor minus its centre.
inline b2Vec2 LeverArm(float angle, const b2Vec2& localAnchor, const b2Vec2& localCenter)
{
    return Rotate(b2Rotation::FromAngle(angle), localAnchor - localCenter);
}

/// Applies the impulse p at the lever arms: A loses, B gains. Serves velocities (v, w) and, in the
/// position solves, centres and angles alike.
inline void ApplyPointImpulse(const b2JointBodyTerms& terms, const b2Vec2& p, const b2Vec2& rA, const b2Vec2& rB,
    b2Vec2* linearA, float* angularA, b2Vec2* linearB, float* angularB)
{
    *linearA -= terms.invMassA * p;
    *angularA -= terms.invInertiaA * Cross(rA, p);
    *linearB += terms.invMassB * p;
    *angularB += terms.invInertiaB * Cross(rB, p);
}

/// ApplyPointImpulse with an angular impulse added to both bodies' turns.
inline void ApplyPointAndAngularImpulse(const b2JointBodyTerms& terms, const b2Vec2& p, float angular,
    const b2Vec2& rA, const b2Vec2& rB, b2Vec2* linearA, float* angularA, b2Vec2* linearB, float* angularB)
{
    *linearA -= terms.invMassA * p;
    *angularA -= terms.invInertiaA * (Cross(rA, p) + angular);
    *linearB += terms.invMassB * p;
    *angularB += terms.invInertiaB * (Cross(rB, p) + angular);
}

/// One angular velocity row whose accumulated impulse stays within plus or minus maxImpulse (a
/// motor or a friction torque): impulse = -mass * cdot, the change applied to both turns.
void SolveClampedAngularRow(const b2JointBodyTerms& terms, float mass, float cdot, float maxImpulse,
    float* accumulated, float* wA, float* wB);
/// The two linear velocity rows at the lever arms whose accumulated impulse is kept no longer than
/// maxImpulse (a friction or motor force).
void SolveLimitedPointRows(const b2JointBodyTerms& terms, const b2Matrix22& mass, const b2Vec2& cdot,
    float maxImpulse, const b2Vec2& rA, const b2Vec2& rB, b2Vec2* accumulated, b2Vec2* vA, float* wA, b2Vec2* vB,
    float* wB);

/// The masses of the two linear rows at the lever arms and of the angular row, then the warm
/// start of their accumulated impulses on the context's velocities (friction and motor joints).
void PrepareRelativeRows(const b2JointBodyTerms& terms, const b2SolverContext& context, const b2Vec2& rA,
    const b2Vec2& rB, b2Matrix22* linearMass, float* angularMass, b2Vec2* linearImpulse, float* angularImpulse);

/// Where a joint coordinate lies against its limits. Limits closer than equalWidth are one fixed
/// value; entering a limit from another state, and every step between the limits, drops the limit's
/// accumulated impulse, while staying at a limit keeps it for warm starting.
b2JointLimitState UpdateLimitState(b2JointLimitState previous, float value, float lower, float upper,
    float equalWidth, float* limitImpulse);

/// The translation of B's anchor from A's along A's axis, and its rate including the axis's turning
/// with A; read from the bodies' current state (prismatic and wheel joints).
float AxisJointTranslation(const b2Body* bodyA, const b2Body* bodyB, const b2Vec2& localAnchorA,
    const b2Vec2& localAnchorB, const b2Vec2& localAxisA);
float AxisJointSpeed(const b2Body* bodyA, const b2Body* bodyB, const b2Vec2& localAnchorA,
    const b2Vec2& localAnchorB, const b2Vec2& localAxisA);

/// The point constraint's matrix at the lever arms: two linear rows and the angular row.
b2Matrix33 PointMatrix33(const b2JointBodyTerms& terms, const b2Vec2& rA, const b2Vec2& rB);
/// Its upper-left 2x2 block, the linear rows alone.
b2Matrix22 PointMatrix22(const b2JointBodyTerms& terms, const b2Vec2& rA, const b2Vec2& rB);
/// Shortens v to maxLength when it is longer (a degenerate v keeps its direction unnormalised).
void LimitLength(b2Vec2* v, float maxLength);

/// The spring terms of a soft row: gamma (already inverted) and the position bias.
struct b2SoftRow
{
    float gamma;
    float bias;
};

enum class b2GammaRule
{
    kInvertWhenNonZero,
    kInvertWhenPositive,
};

/// Softens a row of effective mass `mass` and position error `positionError` into a damped spring
/// of the given frequency and damping ratio over the step time.
b2SoftRow SoftenRow(float mass, float positionError, float frequencyHz, float dampingRatio, float stepTime,
    b2GammaRule rule);

class b2Joint
{
public:
    virtual b2Vec2 GetWorldAnchorA() const = 0;
    virtual b2Vec2 GetWorldAnchorB() const = 0;
    virtual b2Vec2 GetReactionForce(float inverseStepTime) const = 0;
    virtual float GetReactionTorque(float inverseStepTime) const = 0;
    virtual ~b2Joint() = default;
    virtual void PrepareVelocitySolve(const b2SolverContext& context) = 0;
    virtual void SolveVelocity(const b2SolverContext& context) = 0;
    virtual bool SolvePosition(const b2SolverContext& context) = 0;

    /// The joint of the definition's kind from the pool; null, with nothing taken from the pool, for
    /// a kind without a joint class (0, 4, 6 and above 11), a missing body or an empty pool block.
    static b2Joint* CreateFromDef(const b2JointDefBase* def, SmallBlockPool* pool);
    /// Runs the destructor and returns the joint's block.
    static void DestroyWithPool(b2Joint* joint, SmallBlockPool* pool);
    /// The pool block size of a kind's class; 0 for a kind without one.
    static int32_t ClassSize(int32_t kind);

    b2JointKind GetKind() const { return m_Kind; }
    b2Body* GetBodyA() const { return m_BodyA; }
    b2Body* GetBodyB() const { return m_BodyB; }
    b2Joint* GetNext() const { return m_Next; }
    void* GetUserData() const { return m_UserData; }
    bool GetCollideConnected() const { return m_CollideConnected; }

    b2JointKind m_Kind;
    b2Joint* m_Prev = nullptr;
    b2Joint* m_Next = nullptr;
    b2JointLink m_LinkA = {};
    b2JointLink m_LinkB = {};
    b2Body* m_BodyA;
    b2Body* m_BodyB;
    bool m_IslandFlag = false;
    bool m_CollideConnected;
    void* m_UserData;

protected:
    explicit b2Joint(const b2JointDefBase* def)
        : m_Kind(def->type), m_BodyA(def->bodyA), m_BodyB(def->bodyB), m_CollideConnected(def->collideConnected),
          m_UserData(def->userData)
    {
    }
    void WakeBodies()
    {
        m_BodyA->Wake();
        m_BodyB->Wake();
    }
};

/// A joint whose anchors are fixed points of its two bodies (every kind but the mouse and motor
/// joints): the world anchors are the bodies' poses applied to them.
class b2AnchoredJoint : public b2Joint
{
public:
    b2Vec2 GetWorldAnchorA() const override { return Apply(m_BodyA->m_Pose, m_LocalAnchorA); }
    b2Vec2 GetWorldAnchorB() const override { return Apply(m_BodyB->m_Pose, m_LocalAnchorB); }

    b2Vec2 m_LocalAnchorA;
    b2Vec2 m_LocalAnchorB;

protected:
    b2AnchoredJoint(const b2JointDefBase* def, const b2Vec2& localAnchorA, const b2Vec2& localAnchorB)
        : b2Joint(def), m_LocalAnchorA(localAnchorA), m_LocalAnchorB(localAnchorB)
    {
    }
};
} // namespace solver2d
