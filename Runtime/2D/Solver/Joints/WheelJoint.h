#pragma once
// Keeps body B's anchor on a line through body A's anchor along an axis fixed in A and lets B turn
// freely, with an optional damped spring along the line and a torque-limited rotation motor.
// Without spring and motor it is the rigid body's freeze of one world axis, which starts every
// step from zero impulses.
#include "Runtime/2D/Solver/Joints/Joint.h"

namespace solver2d
{
struct b2WheelJointDef : b2JointDefBase
{
    b2WheelJointDef() { type = kJointWheel; }
    /// The bodies, both local anchors from one world point, and the world axis in A's frame.
    void SetFromWorldAnchors(b2Body* a, b2Body* b, const b2Vec2& worldAnchor, const b2Vec2& worldAxis);

    b2Vec2 localAnchorA = {0.0f, 0.0f};
    b2Vec2 localAnchorB = {0.0f, 0.0f};
    /// Used as given, without normalising.
    b2Vec2 localAxisA = {1.0f, 0.0f};
    bool enableMotor = false;
    float maxMotorTorque = 0.0f;
    /// Radians per second.
    float motorSpeed = 0.0f;
    /// 0 or less: no spring.
    float frequencyHz = 0.0f;
    float dampingRatio = 0.7f;
};

class b2WheelJoint final : public b2AnchoredJoint
{
public:
    explicit b2WheelJoint(const b2WheelJointDef* def);

    b2Vec2 GetReactionForce(float inverseStepTime) const override;
    float GetReactionTorque(float inverseStepTime) const override;
    void PrepareVelocitySolve(const b2SolverContext& context) override;
    void SolveVelocity(const b2SolverContext& context) override;
    bool SolvePosition(const b2SolverContext& context) override;

    float GetJointTranslation() const;
    float GetJointLinearSpeed() const;
    /// Body B's angle minus body A's; there is no reference angle.
    float GetJointAngle() const;
    float GetJointSpeed() const;
    void SetEnableMotor(bool enable);
    void SetMotorSpeed(float speed);
    void SetMaxMotorTorque(float torque);
    float GetMotorTorque(float inverseStepTime) const { return inverseStepTime * m_MotorImpulse; }

    float m_FrequencyHz;
    float m_DampingRatio;
    b2Vec2 m_LocalXAxisA;
    b2Vec2 m_LocalYAxisA;
    float m_Impulse = 0.0f;
    float m_MotorImpulse = 0.0f;
    float m_SpringImpulse = 0.0f;
    float m_MaxMotorTorque;
    float m_MotorSpeed;
    bool m_EnableMotor;

    b2JointBodyTerms m_Terms = {};
    b2Vec2 m_Ax = {0.0f, 0.0f};
    b2Vec2 m_Ay = {0.0f, 0.0f};
    float m_SAx = 0.0f, m_SBx = 0.0f;
    float m_SAy = 0.0f, m_SBy = 0.0f;
    float m_Mass = 0.0f;
    float m_MotorMass = 0.0f;
    float m_SpringMass = 0.0f;
    float m_Bias = 0.0f;
    float m_Gamma = 0.0f;
};
} // namespace solver2d
