#pragma once
// Drives body B towards a target offset and angle relative to body A with a maximum force and
// torque; the correction factor says how much of the offset error one step removes. It corrects
// velocities only.
#include "Runtime/2D/Solver/Joints/Joint.h"

namespace solver2d
{
struct b2MotorJointDef : b2JointDefBase
{
    b2MotorJointDef() { type = kJointMotor; }
    /// Body B's origin wanted in body A's frame.
    b2Vec2 linearOffset = {0.0f, 0.0f};
    /// Wanted body B angle minus body A angle.
    float angularOffset = 0.0f;
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
    float correctionFactor = 0.0f;
};

class b2MotorJoint final : public b2Joint
{
public:
    explicit b2MotorJoint(const b2MotorJointDef* def);

    /// Each body's origin.
    b2Vec2 GetWorldAnchorA() const override;
    b2Vec2 GetWorldAnchorB() const override;
    b2Vec2 GetReactionForce(float inverseStepTime) const override;
    float GetReactionTorque(float inverseStepTime) const override;
    void PrepareVelocitySolve(const b2SolverContext& context) override;
    void SolveVelocity(const b2SolverContext& context) override;
    bool SolvePosition(const b2SolverContext& context) override;

    void SetMaxForce(float force) { m_MaxForce = force; }
    void SetMaxTorque(float torque) { m_MaxTorque = torque; }
    void SetCorrectionFactor(float factor) { m_CorrectionFactor = factor; }
    /// Wakes both bodies when the offset changes; nothing otherwise.
    void SetLinearOffset(const b2Vec2& offset);
    void SetAngularOffset(float offset);
    const b2Vec2& GetLinearOffset() const { return m_LinearOffset; }
    float GetAngularOffset() const { return m_AngularOffset; }

    b2Vec2 m_LinearOffset;
    float m_AngularOffset;
    b2Vec2 m_LinearImpulse = {0.0f, 0.0f};
    float m_AngularImpulse = 0.0f;
    float m_MaxForce;
    float m_MaxTorque;
    float m_CorrectionFactor;

    b2JointBodyTerms m_Terms = {};
    b2Vec2 m_RA = {0.0f, 0.0f};
    b2Vec2 m_RB = {0.0f, 0.0f};
    b2Vec2 m_LinearError = {0.0f, 0.0f};
    float m_AngularError = 0.0f;
    b2Matrix22 m_LinearMass = {};
    float m_AngularMass = 0.0f;
};
} // namespace solver2d
