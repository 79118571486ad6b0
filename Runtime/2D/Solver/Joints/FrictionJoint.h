#pragma once
// Resists the relative linear and angular motion of two bodies at an anchor up to a maximum force
// and torque: top-down friction. It corrects velocities only.
#include "Runtime/2D/Solver/Joints/Joint.h"

namespace solver2d
{
struct b2FrictionJointDef : b2JointDefBase
{
    b2FrictionJointDef() { type = kJointFriction; }
    b2Vec2 localAnchorA = {0.0f, 0.0f};
    b2Vec2 localAnchorB = {0.0f, 0.0f};
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
};

class b2FrictionJoint final : public b2AnchoredJoint
{
public:
    explicit b2FrictionJoint(const b2FrictionJointDef* def);

    b2Vec2 GetReactionForce(float inverseStepTime) const override;
    float GetReactionTorque(float inverseStepTime) const override;
    void PrepareVelocitySolve(const b2SolverContext& context) override;
    void SolveVelocity(const b2SolverContext& context) override;
    bool SolvePosition(const b2SolverContext& context) override;

    void SetMaxForce(float force) { m_MaxForce = force; }
    void SetMaxTorque(float torque) { m_MaxTorque = torque; }

    b2Vec2 m_LinearImpulse = {0.0f, 0.0f};
    float m_AngularImpulse = 0.0f;
    float m_MaxForce;
    float m_MaxTorque;

    b2JointBodyTerms m_Terms = {};
    b2Vec2 m_RA = {0.0f, 0.0f};
    b2Vec2 m_RB = {0.0f, 0.0f};
    b2Matrix22 m_LinearMass = {};
    float m_AngularMass = 0.0f;
};
} // namespace solver2d
