#pragma once
// Pulls a point of body B towards a world target with a soft spring of limited force. Body A only
// completes the pair: the solve never reads or moves it.
#include "Runtime/2D/Solver/Joints/Joint.h"

namespace solver2d
{
struct b2MouseJointDef : b2JointDefBase
{
    b2MouseJointDef() { type = kJointMouse; }
    b2Vec2 target = {0.0f, 0.0f};
    /// The pulled point in body B's frame.
    b2Vec2 localAnchorB = {0.0f, 0.0f};
    float maxForce = 0.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

class b2MouseJoint final : public b2Joint
{
public:
    /// The lowest frequency the spring takes, so that it stays finite.
    static constexpr float kMinFrequencyHz = 0.0001f;
    /// The share of body B's angular velocity kept each step.
    static constexpr float kAngularDamping = 0.98f;

    explicit b2MouseJoint(const b2MouseJointDef* def);

    /// The target.
    b2Vec2 GetWorldAnchorA() const override;
    b2Vec2 GetWorldAnchorB() const override;
    b2Vec2 GetReactionForce(float inverseStepTime) const override;
    float GetReactionTorque(float inverseStepTime) const override;
    void PrepareVelocitySolve(const b2SolverContext& context) override;
    void SolveVelocity(const b2SolverContext& context) override;
    bool SolvePosition(const b2SolverContext& context) override;

    /// Wakes body B when it sleeps.
    void SetTarget(const b2Vec2& target);
    const b2Vec2& GetTarget() const { return m_Target; }
    void SetMaxForce(float force) { m_MaxForce = force; }
    void SetFrequency(float hz) { m_FrequencyHz = hz; }
    void SetDampingRatio(float ratio) { m_DampingRatio = ratio; }

    b2Vec2 m_LocalAnchorB;
    b2Vec2 m_Target;
    float m_FrequencyHz;
    float m_DampingRatio;
    float m_Beta = 0.0f;
    b2Vec2 m_Impulse = {0.0f, 0.0f};
    float m_MaxForce;
    float m_Gamma = 0.0f;

    int32_t m_IndexB = 0;
    b2Vec2 m_RB = {0.0f, 0.0f};
    b2Vec2 m_LocalCenterB = {0.0f, 0.0f};
    float m_InvMassB = 0.0f;
    float m_InvInertiaB = 0.0f;
    b2Matrix22 m_Mass = {};
    b2Vec2 m_C = {0.0f, 0.0f};
};
} // namespace solver2d
