#pragma once
// The kit joint that keeps the distance between its two frame origins within [minimum, maximum]:
// either end as a hard limit, or both as the ends of a spring that acts outside them. Its one
// row along the line between the anchors is the layer's own constraint. The tolerance is stored
// and answered. Main thread.
#include "Runtime/Physics/Kit/KitJoint.h"

enum KitDistanceJointFlags : uint16_t
{
    kKitDistanceMaxEnabled = 2,
    kKitDistanceMinEnabled = 4,
    kKitDistanceSpringEnabled = 8,
};

class KitDistanceJoint final : public KitJoint
{
public:
    /// The joint as this kind, or null for another kind or none.
    static KitDistanceJoint* Cast(KitJoint* joint)
    {
        return joint != nullptr && joint->GetJointType() == kKitJointDistance ? static_cast<KitDistanceJoint*>(joint) : nullptr;
    }
    static KitDistanceJoint* Create(KitPhysics& physics, KitActor* actor0, const KitTransform& pose0, KitActor* actor1,
        const KitTransform& pose1);

    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    float GetStiffness() const { return m_Stiffness; }
    float GetDamping() const { return m_Damping; }
    float GetTolerance() const { return m_Tolerance; }
    uint16_t GetDistanceJointFlags() const { return m_DistanceFlags; }
    /// Each is refused (reported) when negative or NaN; the distances and the tolerance also when
    /// infinite.
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetStiffness(float stiffness);
    void SetDamping(float damping);
    void SetTolerance(float tolerance);
    void SetDistanceJointFlag(KitDistanceJointFlags flag, bool on);
    /// The distance between the two anchors now (0 while the joint has no constraint).
    float GetDistance() const;

    // What the row reads at each step.
    struct Settings
    {
        float minDistance = 0.0f;
        float maxDistance = 0.0f;
        float stiffness = 0.0f;
        float damping = 0.0f;
        uint16_t flags = 0;
    };

private:
    KitDistanceJoint(KitPhysics& physics, KitActor* actor0, const KitTransform& pose0, KitActor* actor1,
        const KitTransform& pose1);
    btTypedConstraint* BuildConstraint(btRigidBody& bodyA, btRigidBody& bodyB, const btTransform& frameA,
        const btTransform& frameB) override;
    void ApplySettings() override;
    void ApplyFrames(const btTransform& frameA, const btTransform& frameB) override;
    bool Accept(float value, bool finite, const char* message);

    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    float m_Stiffness = 0.0f;
    float m_Damping = 0.0f;
    float m_Tolerance = 0.025f;
    uint16_t m_DistanceFlags = kKitDistanceMaxEnabled;
};
