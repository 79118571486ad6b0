#pragma once
// Pins a point of body A to a point of body B and leaves the relative rotation free, optionally
// limited to an angle range and driven by a torque-limited motor.
#include "Runtime/2D/Solver/Joints/Joint.h"

namespace solver2d
{
struct b2RevoluteJointDef : b2JointDefBase
{
    b2RevoluteJointDef() { type = kJointRevolute; }
    b2Vec2 localAnchorA = {0.0f, 0.0f};
    b2Vec2 localAnchorB = {0.0f, 0.0f};
    /// Body B's angle minus body A's at which the joint angle is 0.
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    /// Radians, relative to the reference angle.
    float lowerAngle = 0.0f;
    float upperAngle = 0.0f;
    bool enableMotor = false;
    /// Radians per second.
    float motorSpeed = 0.0f;
    float maxMotorTorque = 0.0f;
};

class b2RevoluteJoint final : public b2AnchoredJoint
{
public:
    /// Limits closer than this (4 degrees) act as one fixed angle.
    static constexpr float kEqualLimitsWidth = 0.069813177f;

    explicit b2RevoluteJoint(const b2RevoluteJointDef* def);

    b2Vec2 GetReactionForce(float inverseStepTime) const override;
    /// The limit's torque only, not the motor's.
    float GetReactionTorque(float inverseStepTime) const override;
    void PrepareVelocitySolve(const b2SolverContext& context) override;
    void SolveVelocity(const b2SolverContext& context) override;
    bool SolvePosition(const b2SolverContext& context) override;

    float GetJointAngle() const;
    float GetJointSpeed() const;
    /// Wakes both bodies even when unchanged.
    void SetEnableMotor(bool enable);
    void SetMotorSpeed(float speed);
    void SetMaxMotorTorque(float torque);
    float GetMotorTorque(float inverseStepTime) const { return inverseStepTime * m_MotorImpulse; }
    /// Nothing when unchanged; otherwise wakes both bodies and drops the limit impulse.
    void SetEnableLimit(bool enable);
    void SetLimits(float lower, float upper);

    /// x and y of the point constraint, z of the limit.
    b2Vec3 m_Impulse = {0.0f, 0.0f, 0.0f};
    float m_MotorImpulse = 0.0f;
    bool m_EnableMotor;
    float m_MaxMotorTorque;
    float m_MotorSpeed;
    bool m_EnableLimit;
    float m_ReferenceAngle;
    float m_LowerAngle;
    float m_UpperAngle;

    b2JointBodyTerms m_Terms = {};
    b2Vec2 m_RA = {0.0f, 0.0f};
    b2Vec2 m_RB = {0.0f, 0.0f};
    b2Matrix33 m_K = {};
    float m_MotorMass = 0.0f;
    b2JointLimitState m_LimitState = kLimitInactive;
};
} // namespace solver2d
