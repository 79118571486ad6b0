#pragma once
// The kit joint that turns about the x axis of its frames, with an optional angular limit and a
// velocity drive. The angle is actor 1's frame turned from actor 0's about that axis. Main thread.
#include "Runtime/Physics/Kit/KitJoint.h"
#include "Runtime/Physics/Kit/KitJointLimits.h"

enum KitRevoluteJointFlags : uint32_t
{
    kKitRevoluteLimitEnabled = 1,
    kKitRevoluteDriveEnabled = 2,
    /// Stored and answered: the drive brakes a faster joint as it speeds up a slower one.
    kKitRevoluteDriveFreeSpin = 4,
};

class KitRevoluteJoint final : public KitJoint
{
public:
    /// The joint as this kind, or null for another kind or none.
    static KitRevoluteJoint* Cast(KitJoint* joint)
    {
        return joint != nullptr && joint->GetJointType() == kKitJointRevolute ? static_cast<KitRevoluteJoint*>(joint) : nullptr;
    }
    static KitRevoluteJoint* Create(KitPhysics& physics, KitActor* actor0, const KitTransform& pose0, KitActor* actor1,
        const KitTransform& pose1);

    const KitJointAngularLimitPair& GetLimit() const { return m_Limit; }
    /// A pair that is not finite, or whose lower end is above its upper end, is refused (reported).
    void SetLimit(const KitJointAngularLimitPair& limit);
    float GetDriveVelocity() const { return m_DriveVelocity; }
    /// Radians per second of the angle; not finite is refused.
    void SetDriveVelocity(float velocity);
    float GetDriveForceLimit() const { return m_DriveForceLimit; }
    /// Not negative; NaN is refused.
    void SetDriveForceLimit(float limit);
    uint32_t GetRevoluteJointFlags() const { return m_RevoluteFlags; }
    void SetRevoluteJointFlag(KitRevoluteJointFlags flag, bool on);

private:
    KitRevoluteJoint(KitPhysics& physics, KitActor* actor0, const KitTransform& pose0, KitActor* actor1,
        const KitTransform& pose1);
    btTypedConstraint* BuildConstraint(btRigidBody& bodyA, btRigidBody& bodyB, const btTransform& frameA,
        const btTransform& frameB) override;
    void ApplySettings() override;
    void ApplyFrames(const btTransform& frameA, const btTransform& frameB) override;

    KitJointAngularLimitPair m_Limit;
    float m_DriveVelocity = 0.0f;
    float m_DriveForceLimit = 3.4028235e38f;
    uint32_t m_RevoluteFlags = 0;
};
