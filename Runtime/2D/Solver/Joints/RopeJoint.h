#pragma once
// Stops two anchors from moving further apart than a maximum length; it only pulls.
#include "Runtime/2D/Solver/Joints/Joint.h"

namespace solver2d
{
struct b2RopeJointDef : b2JointDefBase
{
    b2RopeJointDef() { type = kJointRope; }
    b2Vec2 localAnchorA = {-1.0f, 0.0f};
    b2Vec2 localAnchorB = {1.0f, 0.0f};
    float maxLength = 0.0f;
};

class b2RopeJoint final : public b2AnchoredJoint
{
public:
    explicit b2RopeJoint(const b2RopeJointDef* def);

    b2Vec2 GetReactionForce(float inverseStepTime) const override;
    float GetReactionTorque(float inverseStepTime) const override;
    void PrepareVelocitySolve(const b2SolverContext& context) override;
    void SolveVelocity(const b2SolverContext& context) override;
    bool SolvePosition(const b2SolverContext& context) override;

    float m_MaxLength;
    float m_CurrentLength = 0.0f;
    float m_Impulse = 0.0f;

    b2JointBodyTerms m_Terms = {};
    b2Vec2 m_U = {0.0f, 0.0f};
    b2Vec2 m_RA = {0.0f, 0.0f};
    b2Vec2 m_RB = {0.0f, 0.0f};
    float m_Mass = 0.0f;
    /// Only inactive (slack) or at the upper limit (taut).
    b2JointLimitState m_State = kLimitInactive;
};
} // namespace solver2d
