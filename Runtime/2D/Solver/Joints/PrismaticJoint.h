#pragma once
// Lets body B slide relative to body A along an axis fixed in A, without relative rotation,
// optionally limited to a translation range and driven by a force-limited motor.
#include "Runtime/2D/Solver/Joints/Joint.h"

namespace solver2d
{
struct b2PrismaticJointDef : b2JointDefBase
{
    b2PrismaticJointDef() { type = kJointPrismatic; }
    b2Vec2 localAnchorA = {0.0f, 0.0f};
    b2Vec2 localAnchorB = {0.0f, 0.0f};
    /// The slide direction in body A's frame; need not be unit length.
    b2Vec2 localAxisA = {1.0f, 0.0f};
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerTranslation = 0.0f;
    float upperTranslation = 0.0f;
    bool enableMotor = false;
    float maxMotorForce = 0.0f;
    float motorSpeed = 0.0f;
};

class b2PrismaticJoint final : public b2AnchoredJoint
{
public:
    /// Limits closer than this act as one fixed translation.
    static constexpr float kEqualLimitsWidth = 0.01f;

    explicit b2PrismaticJoint(const b2PrismaticJointDef* def);

    b2Vec2 GetReactionForce(float inverseStepTime) const override;
    float GetReactionTorque(float inverseStepTime) const override;
    void PrepareVelocitySolve(const b2SolverContext& context) override;
    void SolveVelocity(const b2SolverContext& context) override;
    bool SolvePosition(const b2SolverContext& context) override;

    float GetJointTranslation() const;
    /// Includes the turning of the axis when the bodies rotate.
    float GetJointSpeed() const;
    /// Nothing when unchanged; otherwise wakes both bodies and drops the limit impulse.
    void SetEnableLimit(bool enable);
    void SetLimits(float lower, float upper);
    /// Wakes both bodies even when unchanged.
    void SetEnableMotor(bool enable);
    void SetMotorSpeed(float speed);
    void SetMaxMotorForce(float force);
    float GetMotorForce(float inverseStepTime) const { return inverseStepTime * m_MotorImpulse; }

    b2Vec2 m_LocalXAxisA;
    b2Vec2 m_LocalYAxisA;
    float m_ReferenceAngle;
    /// x perpendicular, y angular, z limit.
    b2Vec3 m_Impulse = {0.0f, 0.0f, 0.0f};
    float m_MotorImpulse = 0.0f;
    float m_LowerTranslation;
    float m_UpperTranslation;
    float m_MaxMotorForce;
    float m_MotorSpeed;
    bool m_EnableLimit;
    bool m_EnableMotor;
    b2JointLimitState m_LimitState = kLimitInactive;

    b2JointBodyTerms m_Terms = {};
    b2Vec2 m_Axis = {0.0f, 0.0f};
    b2Vec2 m_Perp = {0.0f, 0.0f};
    float m_S1 = 0.0f, m_S2 = 0.0f;
    float m_A1 = 0.0f, m_A2 = 0.0f;
    b2Matrix33 m_K = {};
    float m_MotorMass = 0.0f;
};
} // namespace solver2d
