#pragma once
// Glues body B to body A at an anchor with a fixed relative angle; with a positive frequency the
// angular part becomes a damped spring that the position solve leaves alone.
#include "Runtime/2D/Solver/Joints/Joint.h"

namespace solver2d
{
struct b2WeldJointDef : b2JointDefBase
{
    b2WeldJointDef() { type = kJointWeld; }
    b2Vec2 localAnchorA = {0.0f, 0.0f};
    b2Vec2 localAnchorB = {0.0f, 0.0f};
    float referenceAngle = 0.0f;
    /// 0 makes the weld rigid.
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

class b2WeldJoint final : public b2AnchoredJoint
{
public:
    explicit b2WeldJoint(const b2WeldJointDef* def);

    b2Vec2 GetReactionForce(float inverseStepTime) const override;
    float GetReactionTorque(float inverseStepTime) const override;
    void PrepareVelocitySolve(const b2SolverContext& context) override;
    void SolveVelocity(const b2SolverContext& context) override;
    bool SolvePosition(const b2SolverContext& context) override;

    float m_FrequencyHz;
    float m_DampingRatio;
    float m_Bias = 0.0f;
    float m_ReferenceAngle;
    float m_Gamma = 0.0f;
    /// x and y linear, z angular.
    b2Vec3 m_Impulse = {0.0f, 0.0f, 0.0f};

    b2JointBodyTerms m_Terms = {};
    b2Vec2 m_RA = {0.0f, 0.0f};
    b2Vec2 m_RB = {0.0f, 0.0f};
    b2Matrix33 m_Mass = {};
};
} // namespace solver2d
