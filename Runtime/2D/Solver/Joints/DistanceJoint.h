#pragma once
// Keeps two anchors at a fixed distance, rigidly or, with a positive frequency, as a damped spring
// that has no position correction.
#include "Runtime/2D/Solver/Joints/Joint.h"

namespace solver2d
{
struct b2DistanceJointDef : b2JointDefBase
{
    b2DistanceJointDef() { type = kJointDistance; }
    b2Vec2 localAnchorA = {0.0f, 0.0f};
    b2Vec2 localAnchorB = {0.0f, 0.0f};
    float length = 1.0f;
    /// 0 makes the joint rigid.
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

class b2DistanceJoint final : public b2AnchoredJoint
{
public:
    explicit b2DistanceJoint(const b2DistanceJointDef* def);

    b2Vec2 GetReactionForce(float inverseStepTime) const override;
    float GetReactionTorque(float inverseStepTime) const override;
    void PrepareVelocitySolve(const b2SolverContext& context) override;
    void SolveVelocity(const b2SolverContext& context) override;
    bool SolvePosition(const b2SolverContext& context) override;

    float m_FrequencyHz;
    float m_DampingRatio;
    float m_Bias = 0.0f;
    float m_Gamma = 0.0f;
    float m_Impulse = 0.0f;
    float m_Length;

    b2JointBodyTerms m_Terms = {};
    b2Vec2 m_U = {0.0f, 0.0f};
    b2Vec2 m_RA = {0.0f, 0.0f};
    b2Vec2 m_RB = {0.0f, 0.0f};
    float m_Mass = 0.0f;
};
} // namespace solver2d
